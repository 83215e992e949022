// The skin edit's pixels: frame, margins, text cells, selection band and caret at their exact
// places, the blink repainting only the caret strip, the measured-once and clipped paint giving
// the pixels of a paint that measures and draws everything, and the input method's rectangle.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/library/EditFixture.h"

namespace {

class EditPaintTest : public EditTest {
 protected:
  // The height of "yY" in the edit's font: the caret's and the selection band's height.
  int32_t TextHeight() {
    TBitmap Measure;
    Measure.Canvas()->Font()->Assign(Edit->Font());
    return Measure.Canvas()->TextHeight(u"yY");
  }
  int32_t BandTop() { return (Edit->Height() - TextHeight()) / 2; }
  int CountInRow(int32_t Y, int32_t From, int32_t To, TColor Colour) {
    int Count = 0;
    for (int32_t X = From; X < To; ++X)
      Count += Pixel(X, Y) == Colour;
    return Count;
  }
  void Save(const char* Name) {
    if (HasFailure()) Headless::SavePng(Form, Name);
  }
};

TEST_F(EditPaintTest, FocusedEmptyEditIsBoxFrameAndCaretAtFour) {
  Activate();
  const int32_t Top = BandTop(), TH = TextHeight();
  for (int32_t Y = 0; Y < 21; ++Y)
    for (int32_t X = 0; X < 120; ++X) {
      TColor Expected = clWhite;
      if (X == 0 || Y == 0 || X == 119 || Y == 20)
        Expected = clBlue;
      else if (X == 4 && Y >= Top && Y < Top + TH)
        Expected = clBlack;
      ASSERT_EQ(Pixel(X, Y), Expected) << X << "," << Y;
    }
  Save("EmptyFocusedEdit.png");
}

TEST_F(EditPaintTest, CaretAndBandRowsForThirteenPixelText) {
  // The first size of the edit's font whose text is 13 pixels high.
  for (int32_t Height = -8; Height > -20 && TextHeight() != 13; --Height)
    Edit->Font()->SetHeight(Height);
  ASSERT_EQ(TextHeight(), 13) << "the test needs a font 13 pixels high";
  Activate();
  Prepare(u"hello", 0, 5);
  Run();
  const int32_t Right = 4 + WidthBefore(5);
  // The band runs from y = 4 to y = 16: mostly highlight there, none above or below.
  const TColor Band = ColorToRGB(clHighlight);
  EXPECT_EQ(CountInRow(3, 4, Right, Band), 0);
  EXPECT_GT(CountInRow(4, 4, Right, Band), (Right - 4) / 2);
  EXPECT_GT(CountInRow(16, 4, Right, Band), (Right - 4) / 2);
  EXPECT_EQ(CountInRow(17, 4, Right, Band), 0);
  // The caret at the end of the selection, rows 4 to 16.
  EXPECT_EQ(Pixel(Right, 3), clWhite);
  for (int32_t Y = 4; Y <= 16; ++Y)
    EXPECT_EQ(Pixel(Right, Y), clBlack) << Y;
  EXPECT_EQ(Pixel(Right, 17), clWhite);
  Save("BandRows.png");
}

// Scrolled, the caret stands at the right limit 114 and the character before it ends there,
// whole: its cell shows the same pixels as the same character unscrolled at the start of
// another edit.
TEST_F(EditPaintTest, ScrolledTextEndsWithItsLastCharacterWholeAtTheRightLimit) {
  auto* Reference = new TKyCustomEdit(Form);
  Reference->SetControlEngine(Engine);
  Reference->SetBounds(kLeft, kTop + 30, 120, 21);
  Reference->SetText(u"W");
  Activate();
  String Long(40, u'm');
  Long += u'W';
  Prepare(Long, 41, 41);
  Run();
  const int32_t Total = WidthBefore(41);
  ASSERT_GT(Total, 110);
  EXPECT_EQ(Edit->VirtualPosition(), 110 - Total);
  const int32_t Top = BandTop();
  EXPECT_EQ(Pixel(114, Top), clBlack);
  EXPECT_EQ(Pixel(114, Top - 1), clWhite);
  const int32_t W = Edit->BuildChars()[40].Width;
  ASSERT_GT(W, 4);
  for (int32_t Y = 1; Y < 20; ++Y)
    for (int32_t X = 0; X < W; ++X)
      ASSERT_EQ(Pixel(114 - W + X, Y), Headless::Pixel(Form, kLeft + 4 + X, kTop + 30 + Y))
          << X << "," << Y;
  // The margins keep the white fill and the text stays between them.
  for (int32_t Y = 1; Y < 20; ++Y) {
    SCOPED_TRACE(Y);
    for (int32_t X : {1, 2, 3, 115, 116, 117, 118})
      EXPECT_EQ(Pixel(X, Y), clWhite) << X;
  }
  // Back to the start: no scroll, the caret at 4.
  Headless::Tap(VK_HOME);
  Run();
  EXPECT_EQ(Edit->VirtualPosition(), 0);
  EXPECT_EQ(Pixel(4, Top), clBlack);
  Save("Scrolled.png");
}

TEST_F(EditPaintTest, PasswordCellsLookLikeTheirMaskCharacters) {
  Activate();
  auto* Plain = new TKyCustomEdit(Form);
  Plain->SetControlEngine(Engine);
  Plain->SetBounds(kLeft, kTop + 30, 120, 21);
  Plain->SetText(u"****");
  Edit->SetPassWordChar(u'*');
  Prepare(u"ab" + String(u"\U00020BB7") + u"c", 5, 5);
  Run();
  const TTextChars Chars = Edit->BuildChars();
  const int32_t Star = Plain->BuildChars()[0].Width;
  // The pair is one masked character.
  EXPECT_EQ(Chars[0].Width, Star);
  EXPECT_EQ(Chars[2].Width, Star);
  EXPECT_EQ(Chars[3].Width, 0);
  EXPECT_EQ(Chars[4].Width, Star);
  // The text area shows the same pixels as four plain stars.
  for (int32_t Y = 1; Y < 20; ++Y)
    for (int32_t X = 4; X < 4 + 4 * Star; ++X)
      ASSERT_EQ(Pixel(X, Y), Headless::Pixel(Form, kLeft + X, kTop + 30 + Y)) << X << "," << Y;
  EXPECT_EQ(Pixel(4 + 4 * Star, BandTop()), clBlack);  // the caret after them
  Save("Password.png");
}

TEST_F(EditPaintTest, SelectionShowsOnlyWhileFocused) {
  Activate();
  Prepare(u"hello", 1, 4);
  Run();
  const TColor Band = ColorToRGB(clHighlight);
  const int32_t Row = BandTop();
  EXPECT_GT(CountInRow(Row, 4, 114, Band), 0);
  Headless::Deactivate(Form);
  Run();
  EXPECT_FALSE(Edit->Focused());
  EXPECT_EQ(CountInRow(Row, 4, 114, Band), 0);
  EXPECT_EQ(Pixel(4 + WidthBefore(4), Row), clWhite);  // no caret either
  Headless::Activate(Form);
  Run();
  EXPECT_GT(CountInRow(Row, 4, 114, Band), 0);
  Save("SelectionFocus.png");
}

TEST_F(EditPaintTest, BlinkTogglesAndPresentsOnlyTheCaretStrip) {
  Activate();
  Prepare(u"hi", 2, 2);
  Run();
  const int32_t X = 4 + WidthBefore(2);
  const int32_t Top = BandTop();
  ASSERT_EQ(Pixel(X, Top), clBlack);
  const TRect Strip{kLeft + X, kTop, kLeft + X + 3, kTop + 21};
  Blink();
  EXPECT_FALSE(Edit->CaretPhase());
  EXPECT_EQ(Pixel(X, Top), clWhite);
  EXPECT_EQ(Headless::LastPresented(Form), std::vector<TRect>{Strip});
  Blink();
  EXPECT_TRUE(Edit->CaretPhase());
  EXPECT_EQ(Pixel(X, Top), clBlack);
  EXPECT_EQ(Headless::LastPresented(Form), std::vector<TRect>{Strip});
  // Scrolled, the caret blinks at the right limit, Width - 6.
  Prepare(String(40, u'm'), 40, 40);
  Run();
  Blink();
  const TRect Scrolled{kLeft + 114, kTop, kLeft + 117, kTop + 21};
  EXPECT_EQ(Headless::LastPresented(Form), std::vector<TRect>{Scrolled});
}

TEST_F(EditPaintTest, FocusChangesDriveThePhaseAndTheTimer) {
  Activate();
  EXPECT_TRUE(Edit->CaretTimer()->Enabled());
  Blink();
  EXPECT_FALSE(Edit->CaretPhase());
  Headless::Deactivate(Form);
  Run();
  EXPECT_FALSE(Edit->CaretTimer()->Enabled());
  EXPECT_FALSE(Edit->CaretPhase());
  Headless::Activate(Form);
  Run();
  EXPECT_TRUE(Edit->CaretTimer()->Enabled());
  EXPECT_TRUE(Edit->CaretPhase());
}

// A cell holds text, not a caption: an ampersand is drawn as itself, not taken for the mark of
// an accelerator (a lone one was drawn as nothing), as the password character too.
TEST_F(EditPaintTest, AnAmpersandShowsAsItself) {
  Activate();
  for (const Char Mask : {Char(0), Char(u'&')}) {
    SCOPED_TRACE(Mask == 0 ? "text" : "password");
    Edit->SetPassWordChar(Mask);
    Prepare(u"&&", 2, 2);
    Run();
    const int32_t Left = 4 + WidthBefore(0), Right = 4 + WidthBefore(2);
    ASSERT_GT(Right, Left);
    int Ink = 0;
    for (int32_t Y = BandTop(); Y < BandTop() + TextHeight(); ++Y)
      Ink += (Right - Left) - CountInRow(Y, Left, Right, clWhite);
    EXPECT_GT(Ink, 6);
  }
}

// The shortcuts (widths measured once per font, only cells meeting the repainted area drawn)
// must not change a pixel, for whole paints and for the blink's strip.
TEST_F(EditPaintTest, MeasuredOnceAndClippedPaintGivesTheSamePixels) {
  struct Row {
    const char* Name;
    String Text;
    int32_t Start, End;
    Char Mask;
  };
  const String Mixed = u"Hello, w\u00f6rld \u4e2d\u6587 " + String(u"\U00020BB7") + u" fin";
  const Row Rows[] = {{"plain", Mixed, 3, 3, 0},
                      {"selected", Mixed, 2, 9, 0},
                      {"scrolled", Mixed + Mixed + Mixed, 30, 40, 0},
                      {"password", Mixed, 4, 1, u'*'}};
  Activate();
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    Edit->SetPassWordChar(R.Mask);
    Prepare(R.Text, R.Start, R.End);
    Edit->SetPaintShortcuts(true);
    Edit->Invalidate();
    Run();
    const std::vector<TColor> Fast = Picture();
    // The strip repainted twice by the blink comes back the same.
    Blink();
    Blink();
    EXPECT_EQ(Picture(), Fast);
    Edit->SetPaintShortcuts(false);
    Edit->Invalidate();
    Run();
    EXPECT_EQ(Picture(), Fast);
    Blink();
    Blink();
    EXPECT_EQ(Picture(), Fast);
    Edit->SetPaintShortcuts(true);
  }
}

// The table is kept between paints and rebuilt from the first changed unit: after any edit it
// equals one built afresh.
TEST_F(EditPaintTest, KeptTableEqualsAFreshOneAfterEdits) {
  TKyCustomEdit Fresh(nullptr);
  Fresh.SetPaintShortcuts(false);
  const String Pair = u"\U00020BB7";
  // x, Middle, y (built by appending: operator+ here trips a false -Wrestrict in GCC 12).
  auto Around = [](const String& Middle) {
    String S(u"x");
    S.append(Middle);
    S.append(u"y");
    return S;
  };
  const std::function<void()> Steps[] = {
      [] { Headless::Type(u"abc"); },
      [] { Headless::Type(u"\U00020BB7"); },
      [] {
        Headless::Tap(VK_HOME);
        Headless::Type(u"\u4e2d");
      },
      [] {
        Headless::Tap(VK_END);
        Headless::Tap(VK_BACK);
      },
      [&] { Edit->SetText(Around(Pair)); },
      [&] { Edit->SetText(Around(Pair.substr(0, 1))); },  // the pair loses its low half
      [&] { Edit->SetText(Around(Pair)); },
      // A composition stands in place of the selection, and the table follows it there.
      [] { Headless::Compose(u"zz"); },
      [] { Headless::Compose(u"z\U00020BB7z"); },
      [] { Headless::CommitComposition(u"Q"); },
      [] {
        Headless::Tap(VK_HOME);
        Headless::Chord({VK_LSHIFT}, VK_RIGHT);
        Headless::Compose(u"\u4e2d\u6587");
      },
      [] { Headless::CancelComposition(); },
      [&] { Edit->SetPassWordChar(u'#'); },
      [&] { Edit->Font()->SetHeight(Edit->Font()->Height() - 3); },
  };
  Activate();
  int Step = 0;
  for (const auto& Do : Steps) {
    SCOPED_TRACE(++Step);
    Do();
    Run();
    String Shown = Edit->Text();
    if (Edit->Composing())
      Shown.replace(static_cast<size_t>(Edit->SelStart()), static_cast<size_t>(Edit->SelLength()),
                    Edit->Composition());
    Fresh.SetText(Shown);
    Fresh.SetPassWordChar(Edit->PassWordChar());
    Fresh.Font()->Assign(Edit->Font());
    const TTextChars Kept = Edit->BuildChars(), Built = Fresh.BuildChars();
    ASSERT_EQ(Kept.size(), Built.size());
    for (size_t I = 0; I < Kept.size(); ++I) {
      EXPECT_EQ(Kept[I].Char, Built[I].Char) << I;
      EXPECT_EQ(Kept[I].Width, Built[I].Width) << I;
    }
  }
}

TEST_F(EditPaintTest, WidthsFollowAFontChange) {
  Prepare(u"WWW", 0, 0);
  const int32_t Before = Edit->BuildChars()[0].Width;
  Edit->Font()->SetHeight(Edit->Font()->Height() * 2);
  TBitmap Measure;
  Measure.Canvas()->Font()->Assign(Edit->Font());
  const int32_t After = Edit->BuildChars()[0].Width;
  EXPECT_EQ(After, Measure.Canvas()->TextWidth(u"W"));
  EXPECT_GT(After, Before);
}

TEST_F(EditPaintTest, InputMethodRectangleFollowsTheCaret) {
  Activate();
  Headless::Type(u"ab");
  Run();
  const int32_t X = 4 + WidthBefore(2);
  const TPoint Screen = Form->ClientToScreen({kLeft + X, kTop});
  EXPECT_EQ(Headless::TextInputRect(), Bounds(Screen.X, Screen.Y, 3, 21));
  Headless::Tap(VK_HOME);
  Run();
  const TPoint Home = Form->ClientToScreen({kLeft + 4, kTop});
  EXPECT_EQ(Headless::TextInputRect(), Bounds(Home.X, Home.Y, 3, 21));
}

}  // namespace
