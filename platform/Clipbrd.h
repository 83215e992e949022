#pragma once
// The clipboard: the desktop's with real windows, an in-memory one offscreen.

#include "platform/System.h"

class TClipboard : public TObject {
 public:
  // Replaces the clipboard's content with the null-terminated text (also when it is empty).
  void SetTextBuf(const Char* Buffer);
  void SetAsText(const String& Value);
  // The clipboard's text, or empty when it holds none. Bytes that are not valid UTF-8
  // become U+FFFD.
  String AsText() const;
  bool HasText() const;
};

TClipboard* Clipboard();
