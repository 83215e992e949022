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

TClipboard* PrimarySelection() {
  static TClipboard* Instance = new TClipboard(TClipboardKind::PrimarySelection);
  return Instance;
}

void TClipboard::SetTextBuf(const Char* Buffer) {
  SetAsText(Buffer != nullptr ? String(Buffer) : String());
}

void TClipboard::SetAsText(const String& Value) {
  if (FKind == TClipboardKind::PrimarySelection)
    Current()->SetPrimarySelectionText(StringToUtf8(Value));
  else
    Current()->SetClipboardText(StringToUtf8(Value));
}

String TClipboard::AsText() const {
  return Utf8ToString(FKind == TClipboardKind::PrimarySelection ? Current()->PrimarySelectionText()
                                                                : Current()->ClipboardText());
}

bool TClipboard::HasText() const {
  return FKind == TClipboardKind::PrimarySelection ? !Current()->PrimarySelectionText().empty()
                                                   : Current()->HasClipboardText();
}
