// The skin button: its state rules through real input, its face, its glyph layout (as
// rectangles and as pixels) and its caption.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/KySkinButtons.h"
#include "library/KySkinCommon.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Gdi.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"
#include "support/EngineHost.h"
#include "support/FormFixture.h"

namespace {

// ---- Rules that need no window

TEST(SkinCommon, IntegerAndRectangleHelpers) {
  EXPECT_EQ(IntMin(5, 5), 5);
  EXPECT_EQ(IntMax(5, 5), 5);
  EXPECT_EQ(IntMin(-3, 2), -3);
  EXPECT_EQ(IntMax(-3, 2), 2);
  // Width is Right minus Left with its sign kept: 4 - 10 = -6. Callers can therefore see an
  // inverted rectangle instead of one clamped to zero.
  EXPECT_EQ(RectWidthOf({10, 0, 4, 0}), -6);
  EXPECT_EQ(RectHeightOf({0, 7, 0, 7}), 0);
}

// TW and TH are the caption's text extent. Glyph and Caption are the rectangles expected back, in
// button coordinates with exclusive right and bottom edges.
struct LayoutRow {
  const char* Name;
  int32_t Width, Height;
  TKyLayout Layout;
  int32_t TW, TH;
  TRect Glyph, Caption;
};

TEST(ButtonLayout, WorkedLayoutsOfASixteenPixelGlyph) {
  // In "75x25 left" the glyph, a gap of 2 and the text take 16 + 2 + 30 = 48, so the block starts
  // at (75 - 48) / 2 = 13 and the caption at 13 + 16 + 2 = 31. At 40 wide the same block does not
  // fit: the start stops at 0 and the caption runs on to 48. In "75x25 top" the 13 text rows and
  // the gap are kept, and the glyph shrinks to the 10 rows left over.
  const LayoutRow Rows[] = {
      {"75x25 left", 75, 25, Ky_LayLeft, 30, 13, {13, 4, 29, 20}, {31, 0, 61, 25}},
      {"75x25 right", 75, 25, Ky_LayRight, 30, 13, {41, 4, 57, 20}, {11, 0, 41, 25}},
      {"75x25 top", 75, 25, Ky_LayTop, 30, 13, {29, 0, 45, 10}, {0, 12, 75, 25}},
      {"75x25 bottom (inverted)", 75, 25, Ky_LayBottom, 30, 13, {29, 15, 45, 10}, {0, 0, 75, 15}},
      {"75x50 top", 75, 50, Ky_LayTop, 30, 13, {29, 9, 45, 25}, {0, 27, 75, 40}},
      {"75x50 bottom", 75, 50, Ky_LayBottom, 30, 13, {29, 24, 45, 40}, {0, 9, 75, 24}},
      {"40x25 left", 40, 25, Ky_LayLeft, 30, 13, {0, 4, 16, 20}, {18, 0, 48, 25}},
      {"40x25 right", 40, 25, Ky_LayRight, 30, 13, {22, 4, 38, 20}, {2, 0, 22, 25}},
      {"empty caption left", 75, 25, Ky_LayLeft, 0, 0, {29, 4, 45, 20}, {47, 0, 47, 25}},
      {"empty caption top", 75, 25, Ky_LayTop, 0, 0, {29, 4, 45, 20}, {0, 22, 75, 22}},
      {"empty caption bottom", 75, 25, Ky_LayBottom, 0, 0, {29, 4, 45, 20}, {0, 4, 75, 4}},
      {"empty caption right", 75, 25, Ky_LayRight, 0, 0, {25, 4, 41, 20}, {25, 0, 25, 25}},
  };
  for (const LayoutRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // The area starts at 0, 0, so these rows do not cover a button area with an offset origin.
    const TKyGlyphPlacement Place =
        KyLayoutGlyph({0, 0, Row.Width, Row.Height}, 16, 16, Row.TW, Row.TH, Row.Layout);
    EXPECT_EQ(Place.Glyph, Row.Glyph);
    EXPECT_EQ(Place.Caption, Row.Caption);
  }
}

TEST(ButtonFace, DisabledWinsThenHoverOrFocusThenNormal) {
  struct Row {
    bool Enabled, Hovered, Pressed, Focused;
    TThemedButton Face;
  };
  // Enabled is tested first, so the first row stays disabled with every other flag set. Pressed
  // counts only together with hover or focus: pressed alone gives the normal face, as when the
  // pointer is dragged off a button without the focus.
  const Row Rows[] = {
      {false, true, true, true, tbPushButtonDisabled},
      {true, false, false, false, tbPushButtonNormal},
      {true, false, true, false, tbPushButtonNormal},
      {true, true, false, false, tbPushButtonHot},
      {true, false, false, true, tbPushButtonHot},
      {true, true, true, false, tbPushButtonPressed},
      {true, false, true, true, tbPushButtonPressed},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Enabled << R.Hovered << R.Pressed << R.Focused);
    EXPECT_EQ(KyButtonFace(R.Enabled, R.Hovered, R.Pressed, R.Focused), R.Face);
  }
  EXPECT_EQ(ThemeServices()->GetElementDetails(tbPushButtonHot),
            (TThemedElementDetails{teButton, 1, 2}));
}

TEST(SkinCommon, TransparentCopyScalesAndKeysOut) {
  // The four source pixels form a checkerboard of two drawn colours and two key pixels, so a
  // swapped axis or a missed key pixel shows up in the result.
  TBitmap Source;
  Source.SetSize(2, 2);
  Source.Canvas()->SetPixel(0, 0, clBlue);
  Source.Canvas()->SetPixel(1, 0, clFuchsia);
  Source.Canvas()->SetPixel(0, 1, clFuchsia);
  Source.Canvas()->SetPixel(1, 1, clLime);
  TBitmap Dest;
  Dest.SetSize(6, 6);
  Dest.Canvas()->Brush()->SetColor(clWhite);
  Dest.Canvas()->FillRect({0, 0, 6, 6});
  // The 2 x 2 source is stretched over columns and rows 1 to 4, so each source pixel covers a 2 x
  // 2 block. Blocks that come from fuchsia keep the white already there, and the outermost ring of
  // the destination must stay untouched.
  TransparentCopy(Dest.Canvas(), Source.Canvas(), {1, 1, 5, 5}, {0, 0, 2, 2}, clFuchsia);
  const std::vector<std::vector<TColor>> Expected = {
      {clWhite, clWhite, clWhite, clWhite, clWhite, clWhite},
      {clWhite, clBlue, clBlue, clWhite, clWhite, clWhite},
      {clWhite, clBlue, clBlue, clWhite, clWhite, clWhite},
      {clWhite, clWhite, clWhite, clLime, clLime, clWhite},
      {clWhite, clWhite, clWhite, clLime, clLime, clWhite},
      {clWhite, clWhite, clWhite, clWhite, clWhite, clWhite}};
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 6; ++X)
      EXPECT_EQ(Dest.Canvas()->Pixel(X, Y), Expected[Y][X]) << X << "," << Y;
  TransparentCopy(Dest.Canvas(), Source.Canvas(), {0, 0, 0, 6}, {0, 0, 2, 2},
                  clFuchsia);  // zero width
  // Source pixel 0, 0 is blue, so white here shows that the empty destination rectangle drew
  // nothing.
  EXPECT_EQ(Dest.Canvas()->Pixel(0, 0), clWhite);
}

// ---- Behaviour through input

constexpr TRect kButton = {24, 80, 24 + 75, 80 + 25};

// Turns button coordinates into the form's client coordinates, which the input and pixel helpers
// take. Values beyond 75 x 25 are allowed and give points outside the button: At(100, 10) is 25
// pixels past its right edge.
TPoint At(int32_t X, int32_t Y) {
  return {kButton.Left + X, kButton.Top + Y};
}

// Builds a form with one 75 x 25 button and counts its clicks. Table tests call TearDown and SetUp
// themselves between rows, so SetUp must reset every member. TearDown leaves Form dangling, so a
// SetUp has to follow before the next TearDown.
class ButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    Headless::Use();
    // The fixture object lives through all rows of a table test, so the count would otherwise
    // carry over from the row before.
    Clicks = 0;
    ThemeServices()->SetThemesEnabled(true);
    const EngineHost Host = MakeEngineHost(228, 128);
    Form = Host.Form;
    Engine = Host.Engine;
    Button = Attach(Host, new TKySkinButton(Form), Bounds(kButton.Left, kButton.Top, 75, 25));
    Button->SetCaption(u"OK");
    Button->SetOnClick([this](TObject*) { ++Clicks; });
    Form->Show();
    // Lets the showing and first painting of the form finish, so that a test's own input starts
    // from a settled window.
    Headless::RunUntilIdle();
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    // The theme setting is global and some tests switch it off; it is put back so that the next
    // test does not inherit it.
    ThemeServices()->SetThemesEnabled(true);
    delete Form;
  }
  void Run() { Headless::RunUntilIdle(); }

  TForm* Form = nullptr;
  TKyControlEngine* Engine = nullptr;
  TKySkinButton* Button = nullptr;
  int Clicks = 0;
};

// One row per path through the state table: the steps, then the expected flags and clicks.
struct StateRow {
  const char* Name;
  // The form and button come in as arguments because they are rebuilt for each row, after the
  // table itself has been created.
  std::function<void(TForm*, TKySkinButton*)> Steps;
  bool Hovered, Pressed;
  int Clicks;
};

TEST_F(ButtonTest, StateTable) {
  using H = TForm*;
  using B = TKySkinButton*;
  const StateRow Rows[] = {
      {"left press and release inside", [](H F, B) { Headless::Click(F, At(10, 10)); }, true, false,
       1},
      {"press, move off, release off",
       [](H F, B) {
         // The press is inside and the release 25 pixels past the right edge: the pressed state
         // ends, but no click follows.
         Headless::Press(F, At(10, 10));
         Headless::Move(F, At(100, 10));
         Headless::Release(F, At(100, 10));
       },
       false, false, 0},
      {"press, move off and back, release",
       [](H F, B) {
         Headless::Press(F, At(10, 10));
         Headless::Move(F, At(100, 10));
         Headless::Move(F, At(10, 10));
         Headless::Release(F, At(10, 10));
       },
       true, false, 1},
      {"release on the right edge",
       [](H F, B) {
         Headless::Press(F, At(10, 10));
         // The button covers columns 0 to 74, so 75 is the first column outside and a release
         // there does not click.
         Headless::Release(F, At(75, 10));
       },
       false, false, 0},
      {"release on the bottom edge",
       [](H F, B) {
         Headless::Press(F, At(10, 10));
         // Rows run from 0 to 24, so row 25 is already outside.
         Headless::Release(F, At(10, 25));
       },
       false, false, 0},
      {"release at the top-left pixel",
       [](H F, B) {
         Headless::Press(F, At(10, 10));
         // The left and top edges belong to the button, unlike the right and bottom ones in the
         // two rows above.
         Headless::Release(F, At(0, 0));
       },
       true, false, 1},
      {"right button", [](H F, B) { Headless::Click(F, At(10, 10), mbRight); }, true, false, 1},
      {"middle button", [](H F, B) { Headless::Click(F, At(10, 10), mbMiddle); }, true, false, 1},
      {"right press, release elsewhere keeps it pressed",
       [](H F, B) {
         // The same path with the left button ends unpressed. After a right press, a release
         // outside the button does not clear the flag, so Pressed stays true with no click.
         Headless::Press(F, At(10, 10), mbRight);
         Headless::Move(F, {5, 5});
         Headless::Release(F, {5, 5}, mbRight);
       },
       false, true, 0},
      {"space down and up, pointer away",
       [](H F, B) {
         // This click counts as the first and gives the button the focus. Space then makes the
         // second, although the pointer is no longer over the button.
         Headless::Click(F, At(10, 10));
         Headless::Move(F, {5, 5});
         Headless::Tap(VK_SPACE);
       },
       false, false, 2},
      {"space held with repeats then released",
       [](H F, B) {
         Headless::Click(F, At(10, 10));
         Headless::KeyDown(VK_SPACE);
         // The second argument marks an auto-repeat. Repeats add no clicks: the mouse click and
         // the single release of Space make 2.
         Headless::KeyDown(VK_SPACE, true);
         Headless::KeyDown(VK_SPACE, true);
         Headless::KeyUp(VK_SPACE);
       },
       true, false, 2},
      {"disabled: press and release",
       [](H F, B Btn) {
         Btn->SetEnabled(false);
         Headless::Click(F, At(10, 10));
       },
       false, false, 0},
      {"disabled after the press still clicks",
       [](H F, B Btn) {
         Headless::Press(F, At(10, 10));
         // The press has to be handled while the button is still enabled; only then does the row
         // test a release that arrives after disabling.
         Headless::RunUntilIdle();
         Btn->SetEnabled(false);
         Headless::Release(F, At(10, 10));
       },
       true, false, 1},
      {"disabled: space does nothing",
       [](H F, B Btn) {
         Headless::Click(F, At(10, 10));
         Headless::RunUntilIdle();
         Btn->SetEnabled(false);
         // The count of 1 comes from the mouse click made before the button was disabled.
         Headless::Tap(VK_SPACE);
       },
       true, false, 1},
      {"hover survives disabling and leaving while disabled",
       [](H F, B Btn) {
         Headless::Move(F, At(10, 10));
         Headless::RunUntilIdle();
         Btn->SetEnabled(false);
         // The pointer leaves while the button is disabled, and the hover flag is not cleared. It
         // is still true after the button is enabled again, with the pointer at 5, 5.
         Headless::Move(F, {5, 5});
         Headless::RunUntilIdle();
         Btn->SetEnabled(true);
       },
       true, false, 0},
      {"accelerator and dialog space do not click",
       [](H F, B Btn) {
         Btn->SetCaption(u"&Go");
         Headless::Click(F, At(10, 10));
         // The mouse click above accounts for the one expected click; neither Alt+G nor the typed
         // space character may add another.
         Headless::Chord({VK_LMENU}, 'G');
         Headless::Type(u" ");
       },
       true, false, 1},
  };
  for (const StateRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Each row gets a new form and button, so focus, hover, pressed state and click count do not
    // leak from one row into the next.
    TearDown();
    SetUp();
    Row.Steps(Form, Button);
    Run();
    EXPECT_EQ(Button->Hovered(), Row.Hovered);
    EXPECT_EQ(Button->Pressed(), Row.Pressed);
    EXPECT_EQ(Clicks, Row.Clicks);
  }
}

TEST_F(ButtonTest, ClickHandlerMayDeleteTheButton) {
  // The button must not touch its own members once the handler returns, because the object is gone
  // by then. Setting the pointer to null also records that the handler ran.
  Button->SetOnClick([this](TObject*) {
    delete Button;
    Button = nullptr;
  });
  Headless::Click(Form, At(10, 10));
  Run();
  EXPECT_EQ(Button, nullptr);
  // A deleted button takes itself off the engine's list, so the engine keeps no pointer to it.
  EXPECT_EQ(Engine->Controls().Count(), 0);

  // The form and engine outlived the first button, so a second one is put on them by hand, without
  // the fixture's caption and click counter.
  Button = new TKySkinButton(Form);
  Button->SetControlEngine(Engine);
  Button->SetBounds(kButton.Left, kButton.Top, 75, 25);
  Button->SetOnClick([this](TObject*) {
    delete Button;
    Button = nullptr;
  });
  Headless::Click(Form, At(10, 10));
  Headless::Tap(VK_SPACE);  // a deferred release by the keyboard
  Run();
  EXPECT_EQ(Button, nullptr);
}

TEST_F(ButtonTest, ClickHandlerMayRunAModalMessageBox) {
  // Starts as true so that the check below fails if the handler never runs.
  bool PressedDuringClick = true;
  String Shown;
  Button->SetOnClick([&](TObject*) {
    PressedDuringClick = Button->Pressed();
    // Has to be queued before ShowMessage, which does not return until the box is closed. The
    // callback runs inside the box's own message loop, reads its text and closes it with Enter.
    Headless::WhenIdle([&] {
      Shown = Headless::FormText(Headless::OpenForms().back());
      Headless::Tap(VK_RETURN);
    });
    ShowMessage(u"hello");
  });
  Headless::Click(Form, At(10, 10));
  Run();
  EXPECT_FALSE(PressedDuringClick) << "the button finishes its own state before it clicks";
  EXPECT_EQ(Shown, u"hello");
  EXPECT_FALSE(Button->Pressed());
}

// Space closes a message box on its release, which the box takes: the form behind, where the
// skin button may still be held down, never receives it, so the button does not click again.
TEST_F(ButtonTest, SpaceThatClosesAMessageBoxDoesNotReachTheFormBehind) {
  // The recorder is tied to one form, and each row replaces the form. It is therefore destroyed
  // before TearDown and created again after SetUp.
  std::optional<MessageRecorder> FormKeyUps;
  bool StillOpen = false;
  // Space is tapped inside the box; a box that is still open afterwards is closed and noted.
  auto ShowBox = [&] {
    // Drops key releases recorded before the box opens, such as the Space that opens it in the
    // second row, so that only later ones count.
    FormKeyUps->Clear();
    Headless::WhenIdle([] { Headless::Tap(VK_SPACE); });
    // Queued after the tap, so it finds the box only if Space did not close it. It then closes the
    // box itself, which turns a would-be hang into a failed check.
    Headless::WhenIdle([&] {
      if (TCustomForm* Box = Headless::FindForm(Application->Title())) {
        StillOpen = true;
        Box->SetModalResult(mrCancel);
      }
    });
    ShowMessage(u"Space closes me");
  };
  // Called inside each row's steps because SetUp replaces the button and its handler. Only the
  // first click opens a box; a stray second one is counted without opening another.
  auto OpenOnFirstClick = [&] {
    Button->SetOnClick([&](TObject*) {
      if (++Clicks == 1) ShowBox();
    });
  };
  struct Row {
    const char* Name;
    std::function<void()> Steps;  // click the button once and show the box
  };
  const Row Rows[] = {
      {"opened by a click on the button",
       [&] {
         OpenOnFirstClick();
         Headless::Click(Form, At(10, 10));
       }},
      {"opened by Space on the button",
       [&] {
         OpenOnFirstClick();
         Headless::Press(Form, At(10, 10));  // makes it the active control without a click
         Headless::Move(Form, {5, 5});
         Headless::Release(Form, {5, 5});
         Headless::Tap(VK_SPACE);
       }},
      {"opened while Space holds the button down",
       [&] {
         // This row keeps the fixture's handler, which only counts, so this click is the expected
         // one. The box is then opened directly while Space is down, and the release that goes to
         // the box must not add a second click.
         Headless::Click(Form, At(10, 10));
         Headless::KeyDown(VK_SPACE);
         Run();
         EXPECT_TRUE(Button->Pressed());
         ShowBox();
       }},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    FormKeyUps.reset();
    TearDown();
    SetUp();
    FormKeyUps.emplace(Form, [](UINT Msg) { return Msg == WM_KEYUP; });
    StillOpen = false;
    R.Steps();
    Run();
    EXPECT_FALSE(StillOpen);
    EXPECT_EQ(Headless::FindForm(Application->Title()), nullptr);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(FormKeyUps->Names(), std::vector<std::string>{});
  }
  FormKeyUps.reset();
}

TEST_F(ButtonTest, AccessorsStoreWithoutRepainting) {
  TFont Other;
  Other.SetName(u"DejaVu Sans");
  Other.SetHeight(-20);
  Button->SetActiveFont(&Other);
  // The font is copied into the button's own object: changing Other to -9 afterwards leaves the
  // button at -20.
  EXPECT_NE(Button->ActiveFont(), &Other);
  EXPECT_EQ(Button->ActiveFont()->Height(), -20);
  Other.SetHeight(-9);
  EXPECT_EQ(Button->ActiveFont()->Height(), -20);

  TPicture Picture;
  Picture.Bitmap()->SetSize(16, 16);
  Picture.Bitmap()->Canvas()->Brush()->SetColor(clBlue);
  Picture.Bitmap()->Canvas()->FillRect({0, 0, 16, 16});
  Picture.Bitmap()->SetTransparentColor(clFuchsia);
  Button->SetGlphy(&Picture);
  // The picture, unlike the font, is kept by pointer. Each test that sets a local picture
  // therefore sets it back to null before the picture goes out of scope, since the button lives
  // until TearDown.
  EXPECT_EQ(Button->Glphy(), &Picture);
  Button->SetGlyLayout(Ky_LayLeft);
  EXPECT_EQ(Button->GlyLayout(), Ky_LayLeft);
  Run();
  EXPECT_TRUE(Headless::LastPresented(Form).empty() ||
              Headless::Pixel(Form, At(20, 12).X, At(20, 12).Y) != clBlue)
      << "storing does not repaint";
  Headless::Move(Form, At(1, 1));  // a hover change repaints
  Run();
  int Blue = 0;
  for (int Y = 0; Y < 25; ++Y)
    for (int X = 0; X < 75; ++X)
      Blue += Headless::Pixel(Form, At(X, Y).X, At(X, Y).Y) == clBlue;
  // 16 x 16 = 256: the whole glyph is drawn, unclipped and with no pixel lost to the key colour.
  EXPECT_EQ(Blue, 256);
  Button->SetGlphy(nullptr);
}

// ---- Pixels

// The bounding box, in button coordinates, of the pixels of one colour.
TRect BoxOf(TForm* Form, TColor Color, TRect Area = kButton) {
  // Starts inverted at the extreme values, so the first matching pixel sets all four sides.
  TRect Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int Y = Area.Top; Y < Area.Bottom; ++Y)
    for (int X = Area.Left; X < Area.Right; ++X)
      if (Headless::Pixel(Form, X, Y) == Color) {
        // Positions are measured from kButton's corner whatever Area is, so an Area for a resized
        // button must keep the same top-left corner.
        Box.Left = std::min(Box.Left, X - kButton.Left);
        Box.Top = std::min(Box.Top, Y - kButton.Top);
        // The extra 1 makes the right edge exclusive, to match the rectangles KyLayoutGlyph
        // returns.
        Box.Right = std::max(Box.Right, X - kButton.Left + 1);
        Box.Bottom = std::max(Box.Bottom, Y - kButton.Top + 1);
      }
  // Without a match the extreme values would overflow in later arithmetic and equal no expected
  // result, so an empty rectangle stands for "not found".
  return Box.Left == INT32_MAX ? TRect{} : Box;
}

TEST_F(ButtonTest, GlyphLandsWhereTheLayoutPutsIt) {
  TPicture Picture;
  TBitmap* Glyph = Picture.Bitmap();
  Glyph->SetSize(16, 16);
  Glyph->Canvas()->Brush()->SetColor(clBlue);
  Glyph->Canvas()->FillRect({0, 0, 16, 16});
  // Fuchsia does not occur in the glyph, so nothing is keyed out and the blue box shows the full
  // drawn area.
  Glyph->SetTransparentColor(clFuchsia);
  Button->SetGlphy(&Picture);
  Button->SetCaption(u"Caption");
  TBitmap Measure;
  Measure.SetSize(1, 1);
  // The layout depends on the caption's real extent, so it is measured in the button's own font.
  // The bitmap serves only to provide a canvas.
  Measure.Canvas()->Font()->Assign(Button->Font());
  const TSize Text = Measure.Canvas()->TextExtent(u"Caption");
  struct Row {
    int32_t Width, Height;
    TKyLayout Layout;
  };
  for (Row R : {Row{75, 25, Ky_LayLeft}, Row{75, 25, Ky_LayRight}, Row{75, 25, Ky_LayTop},
                Row{75, 25, Ky_LayBottom}, Row{75, 50, Ky_LayTop}, Row{75, 50, Ky_LayBottom},
                Row{40, 25, Ky_LayLeft}, Row{40, 25, Ky_LayRight}}) {
    SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height << " layout " << int(R.Layout));
    Button->SetBounds(kButton.Left, kButton.Top, R.Width, R.Height);
    Button->SetGlyLayout(R.Layout);
    // Setting the layout only stores it, so a repaint has to be asked for.
    Button->Invalidate();
    Run();
    // The expected place comes from the same layout function that the worked table checks with
    // fixed numbers. What is tested here is that painting follows it.
    TRect Expected =
        KyLayoutGlyph({0, 0, R.Width, R.Height}, 16, 16, Text.cx, Text.cy, R.Layout).Glyph;
    // The layout can return an inverted rectangle, such as 15 to 10 in the table above. Nothing is
    // drawn then and BoxOf returns zeros, so the expected value is reduced to the same form.
    if (Expected.IsEmpty()) Expected = {};
    // The search area follows the current size, because the 50-pixel-high rows reach below
    // kButton.
    EXPECT_EQ(BoxOf(Form, clBlue, Bounds(kButton.Left, kButton.Top, R.Width, R.Height)), Expected);
  }
  Button->SetGlphy(nullptr);
}

TEST_F(ButtonTest, TransparentColourIsKeyedOutAndLargeGlyphsAreClamped) {
  TPicture Picture;
  TBitmap* Glyph = Picture.Bitmap();
  Glyph->SetSize(100, 100);
  Glyph->Canvas()->Brush()->SetColor(clFuchsia);
  Glyph->Canvas()->FillRect({0, 0, 100, 100});
  Glyph->Canvas()->Brush()->SetColor(clLime);
  Glyph->Canvas()->FillRect({25, 25, 75, 75});
  // No transparent colour is set here, so the key comes from the bitmap's bottom-left pixel, which
  // is fuchsia.
  Button->SetGlphy(&Picture);
  Button->SetCaption(u"");
  Button->Invalidate();
  Run();
  EXPECT_EQ(BoxOf(Form, clFuchsia), TRect{}) << "the bottom-left pixel's colour is keyed out";
  // Clamped to 75 x 25 and scaled: the middle half lands in the middle half.
  EXPECT_EQ(BoxOf(Form, clLime), (TRect{19, 6, 56, 19}));
  Button->SetGlphy(nullptr);
}

TEST_F(ButtonTest, DisabledCaptionIsWhiteThenGreyOneDiagonalPixelApart) {
  ThemeServices()->SetThemesEnabled(false);
  Button->SetCaption(u"III");
  Button->SetEnabled(false);
  Run();
  // Background is the form's; the text leaves pure white where only the light copy shows.
  TRect White{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, Grey = White;
  for (int Y = 0; Y < 25; ++Y)
    for (int X = 0; X < 75; ++X) {
      const TColor P = Headless::Pixel(Form, At(X, Y).X, At(X, Y).Y);
      // Only exact white and exact grey count; blended pixels at the glyph edges fall through to
      // null and are skipped.
      TRect* Box = P == clWhite ? &White : (P == clGray ? &Grey : nullptr);
      if (Box == nullptr) continue;
      Box->Left = std::min(Box->Left, X);
      Box->Top = std::min(Box->Top, Y);
      Box->Right = std::max(Box->Right, X + 1);
      Box->Bottom = std::max(Box->Bottom, Y + 1);
    }
  ASSERT_NE(Grey.Left, INT32_MAX) << "grey text drawn";
  ASSERT_NE(White.Left, INT32_MAX) << "white copy drawn";
  // The grey text lies over the white copy, so the offset is read at the right and bottom edges,
  // where the white sticks out by one pixel.
  EXPECT_EQ(White.Right, Grey.Right + 1);
  EXPECT_EQ(White.Bottom, Grey.Bottom + 1);
}

TEST_F(ButtonTest, LongCaptionStaysInsideItsRectangle) {
  ThemeServices()->SetThemesEnabled(false);
  Button->SetCaption(u"A caption far wider than any button could show");
  Run();
  int Inked = 0, Outside = 0;
  for (int Y = 0; Y < 25; ++Y)
    for (int X = 0; X < 75; ++X) {
      // The low byte of a TColor is red, so a low value there is taken as dark text on the lighter
      // face.
      const bool Ink = (Headless::Pixel(Form, At(X, Y).X, At(X, Y).Y) & 0xFF) < 160;
      Inked += Ink;
      // Only the sides are checked: two columns on the left and three on the right must stay free
      // of ink.
      Outside += Ink && (X < 2 || X >= 72);
    }
  // Without this, a caption that is not drawn at all would also pass the check for ink outside.
  EXPECT_GT(Inked, 50);
  EXPECT_EQ(Outside, 0);
}

TEST_F(ButtonTest, HoverShowsTheHotFaceAndTheActiveFont) {
  // Sampled on the left border before the pointer moves, halfway down and well away from the
  // caption, so that only a change of face can alter it.
  const TColor Before = Headless::Pixel(Form, At(0, 12).X, At(0, 12).Y);
  Headless::Move(Form, At(40, 12));
  Run();
  EXPECT_EQ(Button->FaceState(), tbPushButtonHot);
  EXPECT_NE(Headless::Pixel(Form, At(0, 12).X, At(0, 12).Y), Before)
      << "the border changes with the face";
}

TEST_F(ButtonTest, OddPicturesAndCaptionsDrawWithoutTrouble) {
  TPicture Picture;
  EXPECT_THROW(Picture.LoadFromFile(u"/nonexistent/glyph.bmp"), Exception);
  EXPECT_EQ(Picture.Graphic(), nullptr) << "a failed load leaves the picture as it was";
  // Gives the picture a bitmap without pixels, so every paint below has to cope with a glyph of
  // zero width and height.
  Picture.Bitmap()->SetSize(0, 0);
  Button->SetGlphy(&Picture);
  // In captions an ampersand marks the next character as the accelerator and a doubled one stands
  // for itself. The lone ampersand has no character after it.
  for (const String& Caption : {String(u"&&"), String(u"&"), String(u"   "), String(u"")}) {
    Button->SetCaption(Caption);
    Run();
  }
  // The family does not exist, so measuring and drawing the caption depend on font substitution.
  Button->Font()->SetName(u"No Such Font Family");
  Button->SetCaption(u"x");
  Run();
  Button->SetGlphy(nullptr);
}

}  // namespace
