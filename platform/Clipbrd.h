#pragma once
// The clipboard: the desktop's with real windows, an in-memory one offscreen.

#include "platform/System.h"

// Which of the desktop's selections a clipboard object stands for.
enum class TClipboardKind : uint8_t {
  Clipboard,         // what copy and paste use
  PrimarySelection,  // X11's: the last text selected, pasted with the middle button
};

// Texts of any size go both ways: the desktop's clipboard takes and gives large texts in
// pieces as other programs expect. Neither way ends the program: what cannot be done throws an
// Exception whose message tells the user what happened (the loop shows it), and changes
// nothing.

class TClipboard : public TObject {
 public:
  explicit TClipboard(TClipboardKind Kind = TClipboardKind::Clipboard) : FKind(Kind) {}
  TClipboardKind Kind() const { return FKind; }
  // Replaces the clipboard's content with the null-terminated text (also when it is empty).
  // Throws Exception when the window system keeps the clipboard from the program; the
  // clipboard stays as it was.
  void SetTextBuf(const Char* Buffer);
  void SetAsText(const String& Value);
  // The clipboard's text, whole, or empty when it holds none. Bytes that are not valid UTF-8
  // become U+FFFD. Throws Exception when the program that holds the clipboard stops sending
  // its text before it is whole (the desktop's clipboard waits a few seconds for each piece).
  String AsText() const;
  bool HasText() const;

 private:
  TClipboardKind FKind;
};

TClipboard* Clipboard();
// The primary selection, where the desktop has one (X11); elsewhere it holds nothing and
// setting it does nothing.
TClipboard* PrimarySelection();
