// The width of one character, which the edit asks for every character it shows: the quick
// measure from the chosen font's glyph advance (or hex box) must give what a full layout of
// the one-character text gives, for every kind of character, in the fonts the project uses.

#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/Headless.h"
#include "platform/detail/FontResource.h"

namespace {

std::u16string OneCharacter(char32_t C) {
  if (C < 0x10000) return std::u16string(1, static_cast<char16_t>(C));
  const char32_t V = C - 0x10000;
  return {static_cast<char16_t>(0xD800 + (V >> 10)), static_cast<char16_t>(0xDC00 + (V & 0x3FF))};
}

TEST(TextWidth, OneCharacterMeasuresAsItsLayoutAcrossThePlanes) {
  Headless::Use();
  struct Face {
    const char16_t* Name;
    int32_t Height;
    bool Bold;
  };
  // Every eleventh code point of the first four planes: Latin, Greek, Cyrillic, the scripts
  // shaped by context, marks, spaces, symbols, CJK, Hangul, supplementary ideographs, and the
  // code points no font has (drawn as hex boxes), private use.
  for (const Face F : {Face{u"Tahoma", -11, false}, Face{u"WenQuanYi Micro Hei", -12, true}}) {
    SCOPED_TRACE(StringToUtf8(F.Name));
    TFontStyles Style;
    if (F.Bold) Style.Include(fsBold);
    auto Font = AcquireFont(F.Name, F.Height, Style);
    int Differ = 0;
    for (char32_t C = 0x20; C < 0x40000; C += 11) {
      if (C >= 0xD800 && C < 0xE000) continue;
      const std::u16string S = OneCharacter(C);
      const int32_t Quick = MeasureTextWidth(*Font, S), Laid = MeasureTextWidthByLayout(*Font, S);
      if (Quick != Laid && ++Differ <= 10)
        ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(C) << std::dec << ": " << Quick
                      << " against " << Laid;
    }
    EXPECT_EQ(Differ, 0);
  }
}

TEST(TextWidth, TheCharactersTheQuickMeasureLeavesToTheLayout) {
  Headless::Use();
  auto Font = AcquireFont(u"Tahoma", -11, {});
  // Spaces that Pango widens itself, SARA AM, a mark alone, a tab, an Arabic letter that no
  // font has whole but its parts.
  for (char32_t C : {0x2007u, 0x202Fu, 0x0E33u, 0x0301u, 0x09u, 0x06C0u, 0xFFF3u, 0xF6D1u}) {
    const std::u16string S = OneCharacter(C);
    EXPECT_EQ(MeasureTextWidth(*Font, S), MeasureTextWidthByLayout(*Font, S))
        << "U+" << std::hex << static_cast<uint32_t>(C);
  }
}

}  // namespace
