// Clipboard round trips, with text that is not valid UTF-16 going out and bytes that are not
// valid UTF-8 coming in from other programs.

#include <gtest/gtest.h>

#include "platform/Clipbrd.h"
#include "support/FormFixture.h"

namespace {

TEST(Clipboard, TextRoundTripsAsUtf8OnTheDesktop) {
  const String Text = u"Name: \u5F20\u4E09 \U0001F600\r\nline two";
  Clipboard()->SetTextBuf(Text.c_str());
  EXPECT_EQ(Headless::ClipboardBytes(), StringToUtf8(Text));
  EXPECT_EQ(Headless::ClipboardBytes().substr(0, 9), "Name: \xE5\xBC\xA0");
  EXPECT_EQ(Clipboard()->AsText(), Text);

  Clipboard()->SetAsText(u"replaced");
  EXPECT_EQ(Clipboard()->AsText(), u"replaced");
  Clipboard()->SetTextBuf(u"");
  EXPECT_FALSE(Clipboard()->HasText());
  EXPECT_EQ(Clipboard()->AsText(), u"");
}

TEST(Clipboard, LoneSurrogatesGoOutAsReplacementCharacters) {
  struct SurrogateCase {
    const char* Name;
    String Text;
    String ReadBack;
  };
  const SurrogateCase Cases[] = {
      {"lone high surrogate",
       u"a\xD800"
       u"b",
       u"a\uFFFD"
       u"b"},
      {"lone low surrogate",
       u"a\xDC00"
       u"b",
       u"a\uFFFD"
       u"b"},
      {"high surrogate at the end", u"ab\xD83D", u"ab\uFFFD"},
      {"reversed pair", u"\xDE00\xD83D", u"\uFFFD\uFFFD"},
      {"a pair beside a lone one", u"\xD83D\xD83D\xDE00", u"\uFFFD\U0001F600"},
  };
  for (const SurrogateCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Clipboard()->SetTextBuf(Case.Text.c_str());
    EXPECT_EQ(Headless::ClipboardBytes(), StringToUtf8(Case.ReadBack));
    EXPECT_EQ(Clipboard()->AsText(), Case.ReadBack);
  }
}

TEST(Clipboard, InvalidUtf8FromTheDesktopReadsWithReplacementCharacters) {
  struct BytesCase {
    const char* Name;
    std::string Bytes;
    String Text;
  };
  const BytesCase Cases[] = {
      {"valid", "caf\xC3\xA9 \xE4\xB8\xAD", u"caf\u00E9 \u4E2D"},
      {"stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFD"
       "b"},
      {"byte that never occurs",
       "a\xFF"
       "b",
       u"a\uFFFD"
       "b"},
      {"sequence cut short before ASCII",
       "a\xE4\xB8"
       "b",
       u"a\uFFFD"
       "b"},
      {"sequence cut short at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
      {"overlong encoding",
       "\xC0\xAF"
       "x",
       u"\uFFFD\uFFFD"
       "x"},
      {"encoded surrogate",
       "\xED\xA0\x80"
       "x",
       u"\uFFFD\uFFFD\uFFFD"
       "x"},
      {"beyond the last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"four-byte character", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const BytesCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Headless::SetClipboardBytes(Case.Bytes);
    EXPECT_TRUE(Clipboard()->HasText());
    EXPECT_EQ(Clipboard()->AsText(), Case.Text);
  }
}

}  // namespace
