// One code point in UTF-16: what the desktop backend types for a key's character.

#include <gtest/gtest.h>

#include "platform/System.h"

namespace {

struct CodePointCase {
  char32_t CodePoint;
  String Expected;
};

TEST(TextEncoding, ACodePointBecomesItsUtf16Units) {
  const CodePointCase Cases[] = {
      {U'a', u"a"},                    // ASCII
      {U'\u00E9', u"\u00E9"},          // Latin-1
      {U'\u5BC6', u"\u5BC6"},          // the basic plane
      {U'\uFFFF', u"\uFFFF"},          // its last unit
      {U'\U00010000', u"\U00010000"},  // the first pair
      {U'\U00020BB7', u"\U00020BB7"},  // 𠮷, a pair
      {U'\U0010FFFF', u"\U0010FFFF"},  // the last code point
  };
  for (const CodePointCase& Case : Cases) {
    EXPECT_EQ(CodePointToString(Case.CodePoint), Case.Expected)
        << "U+" << std::hex << static_cast<uint32_t>(Case.CodePoint);
  }
}

}  // namespace
