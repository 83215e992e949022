// Text drawing on an offscreen bitmap: alignment, end ellipsis, clipping, the '&' prefix rule,
// measuring, a font family that is not installed, and the layouts a font keeps between draws.
// Positions are compared with the same text drawn at a known place, so the checks hold
// whatever font fontconfig picks.

#include <gtest/gtest.h>

#include <string>

#include "platform/Gdi.h"
#include "platform/detail/TextLayoutCache.h"
#include "support/FormFixture.h"

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 40;

using Picture = std::vector<TColor>;  // row by row

// Draws text on a white kWidth x kHeight bitmap with the default font, transparently, and
// returns the picture.
Picture Draw(const String& Text, TRect Rect, UINT Format) {
  TBitmap Bitmap;
  Bitmap.SetSize(kWidth, kHeight);
  TCanvas* C = Bitmap.Canvas();
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetColor(clBlack);
  DrawTextW(C->Handle(), Text.c_str(), -1, Rect, Format);
  Picture Pixels;
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      Pixels.push_back(C->Pixel(X, Y));
  return Pixels;
}

const TRect kWhole{0, 0, kWidth, kHeight};

// Text measured with DT_CALCRECT from (0, 0).
TSize Measure(const String& Text, UINT Format = DT_SINGLELINE) {
  TBitmap Bitmap;
  Bitmap.SetSize(1, 1);
  TRect R{0, 0, 0, 0};
  DrawTextW(Bitmap.Canvas()->Handle(), Text.c_str(), -1, R, Format | DT_CALCRECT);
  return {R.Width(), R.Height()};
}

// The smallest rectangle holding every pixel that is not white; empty when there is none.
TRect InkBox(const Picture& P) {
  TRect Box{kWidth, kHeight, 0, 0};
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      if (P[static_cast<size_t>(Y * kWidth + X)] != clWhite) {
        Box.Left = std::min(Box.Left, X);
        Box.Top = std::min(Box.Top, Y);
        Box.Right = std::max(Box.Right, X + 1);
        Box.Bottom = std::max(Box.Bottom, Y + 1);
      }
  return Box.IsEmpty() ? TRect{} : Box;
}

// The pixels where two pictures differ, as their bounding rectangle.
TRect DifferenceBox(const Picture& A, const Picture& B) {
  Picture Marked(A.size(), clWhite);
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I] != B[I]) Marked[I] = clBlack;
  return InkBox(Marked);
}

// P moved right by DX and down by DY, white where nothing moved in.
Picture Shifted(const Picture& P, int32_t DX, int32_t DY) {
  Picture Result(P.size(), clWhite);
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      if (X - DX >= 0 && X - DX < kWidth && Y - DY >= 0 && Y - DY < kHeight)
        Result[static_cast<size_t>(Y * kWidth + X)] =
            P[static_cast<size_t>((Y - DY) * kWidth + X - DX)];
  return Result;
}

TEST(DrawText, CentresHorizontallyAndVerticallyByTheMeasuredExtent) {
  const String Text = u"Centred";
  const TSize Size = Measure(Text);
  ASSERT_GT(Size.cx, 0);
  const Picture Left = Draw(Text, kWhole, DT_SINGLELINE);
  ASSERT_FALSE(InkBox(Left).IsEmpty());
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_CENTER),
            Shifted(Left, (kWidth - Size.cx) / 2, 0));
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_VCENTER),
            Shifted(Left, 0, (kHeight - Size.cy) / 2));
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_CENTER | DT_VCENTER),
            Shifted(Left, (kWidth - Size.cx) / 2, (kHeight - Size.cy) / 2));
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_RIGHT), Shifted(Left, kWidth - Size.cx, 0));
  // Centring is within the rectangle, not the bitmap.
  EXPECT_EQ(Draw(Text, {10, 5, 10 + Size.cx + 20, 5 + Size.cy + 8},
                 DT_SINGLELINE | DT_CENTER | DT_VCENTER),
            Shifted(Left, 20, 9));
}

TEST(DrawText, ClipsToTheRectangleUnlessToldNotTo) {
  const String Text = u"Clipped text";
  const TRect Narrow{0, 0, 20, kHeight};
  EXPECT_LE(InkBox(Draw(Text, Narrow, DT_SINGLELINE)).Right, 20);
  EXPECT_GT(InkBox(Draw(Text, Narrow, DT_SINGLELINE | DT_NOCLIP)).Right, 20);
}

TEST(DrawText, EndEllipsisShowsAPrefixAndAnEllipsisWithinTheWidth) {
  const String Text = u"A caption far too long for its box";
  const TRect Box{0, 0, 80, kHeight};
  const Picture Shortened = Draw(Text, Box, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(InkBox(Shortened).Right, Box.Right);
  // Some prefix of the text, followed by the ellipsis, drawn without clipping: the same pixels.
  bool Found = false;
  for (size_t Length = 0; Length < Text.size() && !Found; ++Length)
    Found =
        Draw(Text.substr(0, Length) + u"\u2026", kWhole, DT_SINGLELINE | DT_NOCLIP) == Shortened;
  EXPECT_TRUE(Found);
  // Text that fits is left alone.
  EXPECT_EQ(Draw(u"Short", Box, DT_SINGLELINE | DT_END_ELLIPSIS),
            Draw(u"Short", Box, DT_SINGLELINE));
}

// The font keeps the layout of a drawn line for the next draw; a shortened line is drawn from
// a copy, so the text is whole again when it next fits.
TEST(DrawText, ShorteningALineLeavesLaterDrawsOfItWhole) {
  const TFont Held;  // keeps the default font, and the layouts it keeps, between the draws
  const auto Kept = Held.Resource();
  const String Text = u"Shortened when narrow";
  const TSize Size = Measure(Text);
  ASSERT_LT(Size.cx, kWidth);
  ASSERT_GT(Size.cx, 60);
  const Picture Whole = Draw(Text, kWhole, DT_SINGLELINE | DT_NOCLIP);
  const Picture Shortened = Draw(Text, {0, 0, 60, kHeight}, DT_SINGLELINE | DT_END_ELLIPSIS);
  ASSERT_NE(Shortened, Whole);
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_NOCLIP), Whole);
  EXPECT_EQ(Draw(Text, kWhole, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP), Whole);
  EXPECT_EQ(Measure(Text), Size);
}

// When the font's store of layouts is full it is emptied, which may happen between two lines
// of one text: the first line's layout must outlive that (AddressSanitizer sees the fault).
// Every text here shares its first line with the others and has a second line of its own, so
// one of them empties the store while the first line is held.
TEST(DrawText, LinesOfOneTextSurviveTheFontForgettingItsLayouts) {
  const TFont Held;
  const auto Kept = Held.Resource();
  for (size_t I = 0; I <= TextLayoutCache::kMaxEntries; ++I) {
    SCOPED_TRACE(I);
    const String Text = u"First line\nSecond line " + Utf8ToString(std::to_string(I));
    const Picture Drawn = Draw(Text, kWhole, 0);
    ASSERT_EQ(Draw(Text, kWhole, 0), Drawn);
  }
}

TEST(DrawText, AmpersandUnderlinesTheNextCharacterOnly) {
  const String Plain = u"File";
  const TRect Under =
      DifferenceBox(Draw(u"Fi&le", kWhole, DT_SINGLELINE), Draw(Plain, kWhole, DT_SINGLELINE));
  ASSERT_FALSE(Under.IsEmpty());
  // Under the "l": from the end of "Fi" to the end of "Fil", below the letters.
  EXPECT_GE(Under.Left, Measure(u"Fi").cx - 1);
  EXPECT_LE(Under.Right, Measure(u"Fil").cx + 1);
  EXPECT_GE(Under.Top, InkBox(Draw(u"Fil", kWhole, DT_SINGLELINE)).Bottom - 2);
  EXPECT_LT(Under.Bottom, Measure(Plain).cy + 1);
}

TEST(DrawText, PrefixRules) {
  struct PrefixCase {
    const char* Name;
    String Text;
    UINT Format;
    String SameAs;  // drawn with DT_NOPREFIX
  };
  const PrefixCase Cases[] = {
      {"a double ampersand is one ampersand", u"Save && exit", 0, u"Save & exit"},
      {"no prefix processing", u"&File", DT_NOPREFIX, u"&File"},
      {"hidden prefixes underline nothing", u"&File", DT_HIDEPREFIX, u"File"},
      {"a final ampersand is dropped", u"File&", 0, u"File"},
  };
  for (const PrefixCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Draw(Case.Text, kWhole, DT_SINGLELINE | Case.Format),
              Draw(Case.SameAs, kWhole, DT_SINGLELINE | DT_NOPREFIX));
    EXPECT_EQ(Measure(Case.Text, DT_SINGLELINE | Case.Format),
              Measure(Case.SameAs, DT_SINGLELINE | DT_NOPREFIX));
  }
}

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
  const TSize One = Measure(u"Wide line");
  EXPECT_GT(One.cx, Measure(u"line").cx);
  EXPECT_GT(One.cy, 0);
  EXPECT_EQ(Measure(u"&Wide line"), One);
  EXPECT_EQ(Measure(u"line\r\nWide line\nx", 0), (TSize{One.cx, 3 * One.cy}));

  TBitmap Bitmap;
  Bitmap.SetSize(kWidth, kHeight);
  Bitmap.Canvas()->Brush()->SetStyle(bsClear);
  TRect R{7, 3, 8, 4};
  DrawTextW(Bitmap.Canvas()->Handle(), u"Wide line", -1, R, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(R, Bounds(7, 3, One.cx, One.cy));
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      ASSERT_EQ(Bitmap.Canvas()->Pixel(X, Y), clWhite);
}

// Text measured with DT_CALCRECT in a rectangle Width pixels wide.
TSize MeasureIn(const String& Text, int32_t Width, UINT Format) {
  TBitmap Bitmap;
  Bitmap.SetSize(1, 1);
  TRect R{0, 0, Width, 0};
  DrawTextW(Bitmap.Canvas()->Handle(), Text.c_str(), -1, R, Format | DT_CALCRECT);
  return {R.Width(), R.Height()};
}

// Word breaking gives the same pixels as the text broken by hand; the width is one pixel short
// of the whole line (or of the first piece and what follows it), so each break is forced.
TEST(DrawText, WordBreakBreaksBetweenWordsAndInsideAWordTooWideForTheLine) {
  struct BreakCase {
    const char* Name;
    String Text;
    String FirstLine;  // the width is set so that this fits and one more character does not
    String SameAs;     // drawn without breaking
  };
  const BreakCase Cases[] = {
      {"between words", u"second first", u"second", u"second\nfirst"},
      {"spaces at the break take no room", u"second   first", u"second", u"second\nfirst"},
      {"inside a word", u"xxxxxxxxxx", u"xxxx", u"xxxx\nxxxx\nxx"},
      {"between ideographs", u"用户名密码用户", u"用户名", u"用户名\n密码用\n户"},
      {"each line of its own", u"ab ab\nab", u"ab", u"ab\nab\nab"},
  };
  const int32_t LineHeight = Measure(u"x").cy;
  for (const BreakCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int32_t Width = Measure(Case.FirstLine).cx;
    ASSERT_LT(Width, Measure(Case.Text.substr(0, Case.FirstLine.size() + 1)).cx);
    const TRect Box{0, 0, Width, kHeight};
    EXPECT_EQ(Draw(Case.Text, Box, DT_WORDBREAK | DT_NOCLIP), Draw(Case.SameAs, kWhole, 0));
    const TSize Size = MeasureIn(Case.Text, Width, DT_WORDBREAK);
    EXPECT_EQ(Size, MeasureIn(Case.SameAs, 0, 0));
    EXPECT_LE(Size.cx, Width);
    EXPECT_GT(Size.cy, LineHeight);
  }
  // A line that fits, or a rectangle of no width, is not broken; DT_SINGLELINE never breaks.
  EXPECT_EQ(Draw(u"second first", kWhole, DT_WORDBREAK), Draw(u"second first", kWhole, 0));
  EXPECT_EQ(MeasureIn(u"second first", 0, DT_WORDBREAK), Measure(u"second first"));
  EXPECT_EQ(MeasureIn(u"second first", 20, DT_WORDBREAK | DT_SINGLELINE), Measure(u"second first"));
}

// Wrapped text taller than the rectangle keeps the lines that fit and ends the last with an
// ellipsis; measuring still counts every line.
TEST(DrawText, WordBreakWithEndEllipsisCutsAtTheBottom) {
  const String Text = u"one three two four";
  const int32_t LineHeight = Measure(u"x").cy;
  const int32_t Width = Measure(u"three\u2026").cx;  // one word a line
  ASSERT_GT(Measure(u"one three").cx, Width);
  ASSERT_GT(Measure(u"two four").cx, Width);
  ASSERT_EQ(MeasureIn(Text, Width, DT_WORDBREAK).cy, 4 * LineHeight);
  EXPECT_EQ(MeasureIn(Text, Width, DT_WORDBREAK | DT_END_ELLIPSIS).cy, 4 * LineHeight);
  const TRect TwoLines{0, 0, Width, 2 * LineHeight + LineHeight / 2};
  EXPECT_EQ(Draw(Text, TwoLines, DT_WORDBREAK | DT_END_ELLIPSIS),
            Draw(u"one\nthree\u2026", kWhole, 0));
  // Too little room for the ellipsis after the line: the line is shortened for it.
  const Picture Cut =
      Draw(u"xxxxxxxxxx", {0, 0, Width, LineHeight}, DT_WORDBREAK | DT_END_ELLIPSIS);
  EXPECT_LE(InkBox(Cut).Right, Width);
  bool Found = false;
  for (size_t Length = 0; Length < 10 && !Found; ++Length)
    Found = Draw(String(Length, u'x') + u"\u2026", kWhole, 0) == Cut;
  EXPECT_TRUE(Found);
  // Less than one line high: the first line is still shown.
  EXPECT_EQ(Draw(Text, {0, 0, Width, LineHeight / 2}, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOCLIP),
            Draw(u"one\u2026", kWhole, 0));
  // Everything fits: no ellipsis.
  EXPECT_EQ(Draw(u"one three", {0, 0, Width, kHeight}, DT_WORDBREAK | DT_END_ELLIPSIS),
            Draw(u"one\nthree", kWhole, 0));
}

TEST(DrawText, AMissingFamilyWarnsOnceAndStillDraws) {
  const String Family = u"Tessaly Missing Family";
  TBitmap Bitmap;
  Bitmap.SetSize(kWidth, kHeight);
  TCanvas* C = Bitmap.Canvas();
  testing::internal::CaptureStderr();
  for (int32_t Height : {-11, -14, -11}) {
    C->Font()->SetName(Family);
    C->Font()->SetHeight(Height);
    TRect R = kWhole;
    DrawTextW(C->Handle(), u"Still drawn", -1, R, DT_SINGLELINE);
  }
  TFont Other;
  Other.SetName(Family);
  const int32_t Unknown = CountUnknownGlyphs(&Other, u"Still drawn");
  const std::string Warnings = testing::internal::GetCapturedStderr();

  EXPECT_EQ(Unknown, 0);
  const std::string Name = StringToUtf8(Family);
  const size_t First = Warnings.find(Name);
  ASSERT_NE(First, std::string::npos) << Warnings;
  EXPECT_EQ(Warnings.find(Name, First + 1), std::string::npos) << Warnings;
  bool Inked = false;
  for (int32_t Y = 0; Y < kHeight && !Inked; ++Y)
    for (int32_t X = 0; X < kWidth && !Inked; ++X)
      Inked = C->Pixel(X, Y) != clWhite;
  EXPECT_TRUE(Inked);
}

// A line is shaped up to its first 65,536 units, more than any surface shows: a longer one
// measures as that much of it (a 50 MB caption once asked HarfBuzz for 1.24 GB), and draws the
// same pixels as any text that starts the same.
TEST(DrawText, ALineIsShapedUpToItsFirst65536Units) {
  const String Shaped(65536, u'i');
  const String Longer = Shaped + String(100000, u'W');
  EXPECT_EQ(Measure(Longer), Measure(Shaped));
  // "&&" is one unit of the line.
  EXPECT_EQ(Measure(String(u"&&").append(Longer)), Measure(String(u"&&").append(Shaped, 1)));
  // Not half a surrogate pair: the pair that straddles the limit is left out whole.
  const String Straddling = Shaped.substr(1).append(u"\U0001F600W");
  EXPECT_EQ(Measure(Straddling), Measure(Shaped.substr(1)));

  const String Caption = u"Hello, world";
  for (UINT Format : {UINT{DT_SINGLELINE}, UINT{0}, UINT{DT_END_ELLIPSIS}}) {
    SCOPED_TRACE(Format);
    EXPECT_EQ(Draw(Caption + String(3'000'000, u'x'), kWhole, Format),
              Draw(Caption + String(300, u'x'), kWhole, Format));
  }
}

// Only the lines that may show are laid out; those above and below the clip change nothing.
TEST(DrawText, ManyLinesDrawTheSamePixelsAsTheFewThatShow) {
  String Many;
  for (int I = 0; I < 200'000; ++I) {
    Many.append(u"line ");
    Many.push_back(static_cast<char16_t>(u'a' + I % 26));
    Many.push_back(u'\n');
  }
  const String Few = Many.substr(0, Many.find(u'\n', 40));
  EXPECT_EQ(Draw(Many, kWhole, 0), Draw(Few, kWhole, 0));
  // From above the bitmap, the lines that reach into it.
  const TSize Line = Measure(u"line a");
  const TRect Raised{0, -Line.cy * 1000, kWidth, kHeight};
  String From1000;
  size_t At = 0;
  for (int I = 0; I < 1000; ++I)
    At = Many.find(u'\n', At) + 1;
  From1000 = Many.substr(At, 40);
  EXPECT_EQ(Draw(Many, Raised, 0), Draw(From1000, kWhole, 0));
}

}  // namespace
