// Clipboard round trips, with text that is not valid UTF-16 going out and bytes that are not
// valid UTF-8 coming in from other programs, texts of tens of megabytes, and a read that the
// program holding the clipboard never finishes.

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

// Every UTF-8 length (1 to 4 bytes) over and over, at the sizes people copy from logs and
// documents; compared whole without printing tens of megabytes on a failure.
TEST(Clipboard, TextsOfAnySizeCrossWhole) {
  const String Pattern = u"Wang \u7528\u6237\u540D\u5B57 \U00020BB7\U0001F600 caf\u00E9 ";
  const std::string PatternUtf8 = StringToUtf8(Pattern);
  for (const size_t Megabytes : {1, 4, 20, 40}) {
    SCOPED_TRACE(testing::Message() << Megabytes << " MB");
    const size_t Repeats = Megabytes * 1000 * 1000 / PatternUtf8.size();
    String Text;
    std::string Utf8;
    Text.reserve(Repeats * Pattern.size());
    Utf8.reserve(Repeats * PatternUtf8.size());
    for (size_t I = 0; I < Repeats; ++I) {
      Text += Pattern;
      Utf8 += PatternUtf8;
    }

    Clipboard()->SetAsText(Text);
    const std::string Out = Headless::ClipboardBytes();
    EXPECT_EQ(Out.size(), Utf8.size());
    EXPECT_TRUE(Out == Utf8);

    Headless::SetClipboardBytes(Utf8);
    EXPECT_TRUE(Clipboard()->HasText());
    const String In = Clipboard()->AsText();
    EXPECT_EQ(In.size(), Text.size());
    EXPECT_TRUE(In == Text);
  }
}

// The program that holds the clipboard stops sending half-way: the read throws an Exception that
// says so (nothing half-read comes back), and the clipboard works again once set.
TEST(Clipboard, AReadThatNeverEndsThrowsAndTheNextCopyWorks) {
  Clipboard()->SetAsText(u"before");
  Headless::StallClipboard();
  EXPECT_TRUE(Clipboard()->HasText());
  try {
    (void)Clipboard()->AsText();
    ADD_FAILURE() << "the read did not throw";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(u"could not be pasted"), String::npos) << StringToUtf8(E.Message());
  }
  Clipboard()->SetAsText(u"after");
  EXPECT_EQ(Clipboard()->AsText(), u"after");
}

}  // namespace
