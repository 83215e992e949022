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
  Current()->SetClipboardText(StringToUtf8(Value));
}

String TClipboard::AsText() const {
  return Utf8ToString(Current()->ClipboardText());
}

bool TClipboard::HasText() const {
  return Current()->HasClipboardText();
}
