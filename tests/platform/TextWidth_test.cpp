// The width of one character, which the edit asks for every character it shows: the quick
// measures (the chosen font's glyph advance or hex box, else the character's shaped glyphs)
// must give what a full layout of the one-character text gives, for every kind of character,
// in the fonts the project uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // code points no font has (drawn as hex boxes), private use, controls; then every tag and
  // variation selector.
  // HanaMin has emoji of its own, which Pango itemises apart from the text around them.
  for (const Face F : {Face{u"Tahoma", -11, false}, Face{u"WenQuanYi Micro Hei", -12, true},
                       Face{u"HanaMinA", -12, false}}) {
    SCOPED_TRACE(StringToUtf8(F.Name));
    TFontStyles Style;
    if (F.Bold) Style.Include(fsBold);
    auto Font = AcquireFont(F.Name, F.Height, Style);
    std::vector<char32_t> Characters;
    for (char32_t C = 0; C < 0x40000; C += 11)
      if (C < 0xD800 || C >= 0xE000) Characters.push_back(C);
    for (char32_t C = 0xE0000; C < 0xE01F0; ++C)
      Characters.push_back(C);
    int Differ = 0;
    for (const char32_t C : Characters) {
      const std::u16string S = OneCharacter(C);
      const int32_t Quick = MeasureTextWidth(*Font, S), Laid = MeasureTextWidthByLayout(*Font, S);
      if (Quick != Laid && ++Differ <= 10)
        ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(C) << std::dec << ": " << Quick
                      << " against " << Laid;
    }
    EXPECT_EQ(Differ, 0);
  }
}

TEST(TextWidth, CharactersBeyondTheGlyphAdvanceMeasureAsTheirLayout) {
  Headless::Use();
  // Spaces that Pango widens itself, SARA AM, a mark alone (which the shaper puts on a dotted
  // circle), an Arabic letter that no font has whole but its parts, specials, a variation
  // selector; and what only the layout measures right: a tab (a tab stop wide), the
  // hyphenation point and the line and paragraph separators.
  for (const char16_t* Face : {u"Tahoma", u"DejaVu Sans"}) {
    auto Font = AcquireFont(Face, -11, {});
    for (char32_t C : {0x2007u, 0x202Fu, 0x0E33u, 0x0301u, 0x0B4Du, 0x06C0u, 0xFFF3u, 0xF6D1u,
                       0xFE0Fu, 0x09u, 0x0Au, 0x2027u, 0x2028u, 0x2029u}) {
      const std::u16string S = OneCharacter(C);
      EXPECT_EQ(MeasureTextWidth(*Font, S), MeasureTextWidthByLayout(*Font, S))
          << StringToUtf8(Face) << " U+" << std::hex << static_cast<uint32_t>(C);
    }
  }
}

}  // namespace
