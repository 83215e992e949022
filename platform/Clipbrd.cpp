/*
 * Copies and pastes text through the window system, converting between the program's strings and
 * UTF-8 at this border. The kind given at construction decides in each call whether the clipboard
 * or the primary selection is meant; a clipboard transfer that fails throws, while the primary
 * selection reports no failure.
 */
#include "platform/Clipbrd.h"

#include "platform/detail/WindowSystem.h"

namespace {
WindowSystem* Current() {
  return &WindowSystem::Instance();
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

// A null buffer counts as empty text, so it still replaces the content.
void TClipboard::SetTextBuf(const Char* Buffer) {
  SetAsText(Buffer != nullptr ? String(Buffer) : String());
}

void TClipboard::SetAsText(const String& Value) {
  if (FKind == TClipboardKind::PrimarySelection) {
    Current()->SetPrimarySelectionText(StringToUtf8(Value));
    return;
  }
  if (!Current()->SetClipboardText(StringToUtf8(Value)))
    throw Exception(
        u"The text could not be copied: the window system kept the clipboard from this "
        u"program. The clipboard is as it was.");
}

// The primary selection is a convenience: what it cannot give pastes as nothing.
String TClipboard::AsText() const {
  if (FKind == TClipboardKind::PrimarySelection)
    return Utf8ToString(Current()->PrimarySelectionText());
  std::string Utf8;
  if (!Current()->ClipboardText(Utf8))
    throw Exception(
        u"The clipboard's text could not be pasted: the program that holds it stopped sending "
        u"it before it was whole. Nothing was pasted.");
  return Utf8ToString(Utf8);
}

// For the primary selection this fetches the text and tests it; the clipboard is only asked
// whether it has any.
bool TClipboard::HasText() const {
  return FKind == TClipboardKind::PrimarySelection ? !Current()->PrimarySelectionText().empty()
                                                   : Current()->HasClipboardText();
}
