/*
 * Converts clipboard text between UTF-8 and Latin-1, one way through the program's String and the
 * other by bit arithmetic.
 */
#include "platform/backends/sdl/SelectionText.h"

#include "platform/System.h"

std::string Utf8ToLatin1(std::string_view Utf8) {
  const String Text = Utf8ToString(Utf8);
  std::string Latin1;
  Latin1.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const Char Unit = Text[I];
    if (Unit <= 0xFF) {
      Latin1 += static_cast<char>(Unit);
      continue;
    }
    Latin1 += '?';
    // A surrogate pair is one character beyond the Basic Multilingual Plane: one '?'.
    if (Unit >= 0xD800 && Unit <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF)
      ++I;
  }
  return Latin1;
}

std::string Latin1ToUtf8(std::string_view Latin1) {
  std::string Utf8;
  Utf8.reserve(Latin1.size());
  for (const char Byte : Latin1) {
    // Where char is signed, 0xE9 would be negative and pass for ASCII below.
    const auto Code = static_cast<unsigned char>(Byte);
    if (Code < 0x80) {
      Utf8 += Byte;
    } else {
      // 0xE9 becomes 0xC3 (top two bits) and 0xA9 (low six).
      Utf8 += static_cast<char>(0xC0 | (Code >> 6));
      Utf8 += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Utf8;
}
