#include "platform/Clipbrd.h"

#include "platform/detail/WindowSystem.h"

namespace {
Backend* Current() {
  return WindowSystem::Instance().CurrentBackend();
}
}  // namespace

TClipboard* Clipboard() {
  static TClipboard* Instance = new TClipboard;  // lives as long as the process
  return Instance;
}

void TClipboard::SetTextBuf(const Char* Buffer) {
  SetAsText(Buffer != nullptr ? String(Buffer) : String());
}

void TClipboard::SetAsText(const String& Value) {
  if (!Current()->SetClipboardText(StringToUtf8(Value)))
    throw Exception(
        u"The text could not be copied: the window system kept the clipboard from this "
        u"program. The clipboard is as it was.");
}

String TClipboard::AsText() const {
  std::string Utf8;
  if (!Current()->ClipboardText(Utf8))
    throw Exception(
        u"The clipboard's text could not be pasted: the program that holds it stopped sending "
        u"it before it was whole. Nothing was pasted.");
  return Utf8ToString(Utf8);
}

bool TClipboard::HasText() const {
  return Current()->HasClipboardText();
}
