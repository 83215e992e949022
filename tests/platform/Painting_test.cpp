// The paint cycle and the pixel rules, checked on the pixels of the offscreen back buffer:
// what is filled, framed and lined, where a child's origin lies, and that only the invalid
// region is repainted and presented.

#include <gtest/gtest.h>

#include "platform/WinApi.h"
#include "support/FormFixture.h"

namespace {

constexpr TColor kInk = clRed;
constexpr TColor kPaper = clWhite;

// A non-windowed control that paints with a function the test gives and remembers each paint's
// clip rectangle.
class TPainter : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::function<void(TCanvas*)> Draw;
  std::vector<TRect> Clips;

 protected:
  void Paint() override {
    Clips.push_back(Canvas()->ClipRect());
    if (Draw) Draw(Canvas());
  }
};

TPainter* AddPainter(TForm* Form, TRect Bounds, TColor Color) {
  auto* Painter = new TPainter(Form);
  Painter->SetParent(Form);
  Painter->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  Painter->Draw = [Color](TCanvas* C) {
    C->Brush()->SetColor(Color);
    C->FillRect({-1000, -1000, 1000, 1000});
  };
  return Painter;
}

struct ExpectedPixel {
  TPoint At;
  TColor Color;
};

void ExpectPixels(TForm* Form, const std::vector<ExpectedPixel>& Pixels) {
  for (const ExpectedPixel& P : Pixels)
    EXPECT_EQ(Headless::Pixel(Form, P.At.X, P.At.Y), P.Color) << "at " << P.At.X << "," << P.At.Y;
}

TEST(Painting, ShapesCoverExactlyTheirPixels) {
  struct ShapeCase {
    const char* Name;
    std::function<void(TCanvas*)> Draw;
    std::vector<ExpectedPixel> Pixels;
  };
  auto Line = [](TPoint From, TPoint To) {
    return [=](TCanvas* C) {
      C->Pen()->SetColor(kInk);
      C->MoveTo(From.X, From.Y);
      C->LineTo(To.X, To.Y);
    };
  };
  const ShapeCase Cases[] = {
      {"FillRect covers [Left, Right) x [Top, Bottom)",
       [](TCanvas* C) {
         C->Brush()->SetColor(kInk);
         C->FillRect({10, 10, 20, 15});
       },
       {{{10, 10}, kInk},
        {{19, 14}, kInk},
        {{9, 10}, kPaper},
        {{20, 10}, kPaper},
        {{10, 9}, kPaper},
        {{10, 15}, kPaper}}},
      {"FrameRect is one pixel inside the rectangle",
       [](TCanvas* C) {
         C->Brush()->SetColor(kInk);
         C->FrameRect({10, 10, 20, 15});
       },
       {{{10, 10}, kInk},
        {{19, 10}, kInk},
        {{10, 14}, kInk},
        {{19, 14}, kInk},
        {{15, 10}, kInk},
        {{10, 12}, kInk},
        {{11, 11}, kPaper},
        {{18, 13}, kPaper},
        {{20, 12}, kPaper},
        {{15, 15}, kPaper},
        {{9, 12}, kPaper},
        {{15, 9}, kPaper}}},
      {"Rectangle outlines with the pen and fills with the brush",
       [](TCanvas* C) {
         C->Pen()->SetColor(kInk);
         C->Brush()->SetColor(clBlue);
         C->Rectangle({10, 10, 20, 15});
       },
       {{{10, 10}, kInk},
        {{19, 14}, kInk},
        {{11, 11}, clBlue},
        {{18, 13}, clBlue},
        {{20, 14}, kPaper},
        {{19, 15}, kPaper}}},
      {"a line to the right leaves out its end point",
       Line({10, 10}, {20, 10}),
       {{{10, 10}, kInk},
        {{19, 10}, kInk},
        {{20, 10}, kPaper},
        {{9, 10}, kPaper},
        {{15, 9}, kPaper},
        {{15, 11}, kPaper}}},
      {"a line to the left leaves out its end point",
       Line({20, 10}, {10, 10}),
       {{{20, 10}, kInk}, {{11, 10}, kInk}, {{10, 10}, kPaper}, {{21, 10}, kPaper}}},
      {"a line down leaves out its end point",
       Line({10, 10}, {10, 20}),
       {{{10, 10}, kInk},
        {{10, 19}, kInk},
        {{10, 20}, kPaper},
        {{9, 15}, kPaper},
        {{11, 15}, kPaper}}},
      {"a line up leaves out its end point",
       Line({10, 20}, {10, 10}),
       {{{10, 20}, kInk}, {{10, 11}, kInk}, {{10, 10}, kPaper}}},
      {"a diagonal leaves out its end point and is not smoothed",
       Line({10, 10}, {15, 15}),
       {{{10, 10}, kInk},
        {{12, 12}, kInk},
        {{14, 14}, kInk},
        {{15, 15}, kPaper},
        {{11, 10}, kPaper},
        {{10, 11}, kPaper}}},
  };
  ShownForm Form(40, 30);
  Form->SetColor(kPaper);
  for (const ShapeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Form->SetOnPaint([&](TObject*) { Case.Draw(Form->Canvas()); });
    Form->Invalidate();
    Headless::RunUntilIdle();
    ExpectPixels(Form, Case.Pixels);
  }
}

TEST(Painting, AChildPaintsWithItsOriginAtItsTopLeftCornerClippedToItsBounds) {
  ShownForm Form(100, 60);
  Form->SetColor(kPaper);
  TPainter* Child = AddPainter(Form, Bounds(40, 30, 20, 10), clBlue);
  Child->Draw = [](TCanvas* C) {
    C->Brush()->SetColor(clBlue);
    C->FillRect({-100, -100, 100, 100});
    C->Brush()->SetColor(kInk);
    C->FillRect({0, 0, 2, 2});
  };
  Headless::RunUntilIdle();
  ExpectPixels(Form, {{{40, 30}, kInk},
                      {{41, 31}, kInk},
                      {{42, 32}, clBlue},
                      {{59, 39}, clBlue},
                      {{39, 30}, kPaper},
                      {{40, 29}, kPaper},
                      {{60, 39}, kPaper},
                      {{59, 40}, kPaper}});
  ASSERT_FALSE(Child->Clips.empty());
  EXPECT_EQ(Child->Clips.back(), Rect(0, 0, 20, 10));
}

TEST(Painting, ChildrenPaintFromBackToFront) {
  ShownForm Form(100, 60);
  AddPainter(Form, Bounds(10, 10, 30, 30), clBlue);
  TPainter* Front = AddPainter(Form, Bounds(20, 20, 30, 30), kInk);
  Headless::RunUntilIdle();
  EXPECT_EQ(Headless::Pixel(Form, 25, 25), kInk);
  Front->SendToBack();
  Headless::RunUntilIdle();
  EXPECT_EQ(Headless::Pixel(Form, 25, 25), clBlue);
  EXPECT_EQ(Headless::Pixel(Form, 45, 45), kInk);
}

// A control whose right or bottom edge lies before its left or top covers nothing: it is never
// painted, drawing on its canvas outside a paint changes nothing, and the region code (which
// prints a complaint on stderr for every negative rectangle) is never handed one.
TEST(Painting, AControlOfNegativeWidthOrHeightIsEmpty) {
  struct SizeCase {
    const char* Name;
    int32_t Width, Height;
  };
  const SizeCase Cases[] = {
      {"negative width", -20, 15},
      {"negative height", 20, -15},
      {"both negative", -20, -15},
  };
  for (const SizeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ShownForm Form(100, 60);
    Form->SetColor(kPaper);
    Headless::RunUntilIdle();
    testing::internal::CaptureStderr();
    TPainter* Child = AddPainter(Form, Bounds(50, 30, Case.Width, Case.Height), kInk);
    Headless::RunUntilIdle();
    Form->Invalidate();
    Headless::RunUntilIdle();
    Child->Canvas()->Brush()->SetColor(kInk);
    Child->Canvas()->FillRect({-100, -100, 100, 100});
    Child->Invalidate();
    Headless::RunUntilIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Child->Clips.empty()) << "painted " << Child->Clips.size() << " times";
    int Inked = 0;
    for (int32_t Y = 0; Y < 60; ++Y)
      for (int32_t X = 0; X < 100; ++X)
        Inked += Headless::Pixel(Form, X, Y) == kInk;
    EXPECT_EQ(Inked, 0);
  }
}

// Cairo holds at most 32,767 pixels a side: a wider form keeps a back buffer of that width
// and paints it, where it used to be left with an unusable one.
TEST(Painting, AFormWiderThanABackBufferCanHoldPaintsItsFirst32767Columns) {
  ShownForm Form(40000, 20);
  Form->SetColor(kPaper);
  AddPainter(Form, Bounds(32760, 5, 100, 10), kInk);
  Headless::RunUntilIdle();
  ExpectPixels(Form, {{{0, 0}, kPaper},
                      {{32759, 5}, kPaper},
                      {{32766, 19}, kPaper},
                      {{32760, 5}, kInk},
                      {{32766, 14}, kInk},
                      {{32767, 5}, clNone}});
}

// A 100 x 60 form with a child that paints a new colour at each paint and a second child
// elsewhere; a marker drawn into the back buffer outside any paint shows what was not repainted.
class InvalidRegionTest : public testing::Test {
 protected:
  InvalidRegionTest() {
    Form->SetColor(kPaper);
    Near->Draw = [this](TCanvas* C) {
      C->Brush()->SetColor(Near->Clips.size() == 1 ? clBlue : clLime);
      C->FillRect(C->ClipRect());
    };
    Headless::RunUntilIdle();
  }
  void Mark(TPoint P) {
    Form->Canvas()->Brush()->SetColor(clFuchsia);
    Form->Canvas()->FillRect(Bounds(P.X, P.Y, 1, 1));
  }

  ShownForm Form{100, 60};
  TPainter* Near = AddPainter(Form, Bounds(10, 10, 50, 30), clBlue);
  TPainter* Far = AddPainter(Form, Bounds(70, 10, 20, 20), clBlue);
};

TEST_F(InvalidRegionTest, OnlyTheInvalidRectangleIsRepaintedAndPresented) {
  ASSERT_EQ(Near->Clips.size(), 1u);
  ASSERT_EQ(Far->Clips.size(), 1u);
  Mark({5, 5});    // background outside the strip
  Mark({21, 50});  // background inside it
  const TRect Strip{20, 15, 23, 55};
  InvalidateRect(Form->Handle(), &Strip, true);
  Headless::RunUntilIdle();

  EXPECT_EQ(Headless::LastPresented(Form), std::vector<TRect>{Strip});
  ASSERT_EQ(Near->Clips.size(), 2u);
  EXPECT_EQ(Near->Clips.back(), Rect(10, 5, 13, 30));
  EXPECT_EQ(Far->Clips.size(), 1u);
  ExpectPixels(Form, {{{20, 15}, clLime},
                      {{22, 39}, clLime},
                      {{19, 15}, clBlue},
                      {{23, 15}, clBlue},
                      {{20, 14}, clBlue},
                      {{21, 50}, kPaper},
                      {{5, 5}, clFuchsia}});
}

TEST_F(InvalidRegionTest, AnInvalidatedChildRepaintsOnlyItsBounds) {
  Mark({5, 5});
  Near->Invalidate();
  Headless::RunUntilIdle();
  EXPECT_EQ(Headless::LastPresented(Form), std::vector<TRect>{Rect(10, 10, 60, 40)});
  EXPECT_EQ(Far->Clips.size(), 1u);
  ExpectPixels(Form, {{{10, 10}, clLime}, {{59, 39}, clLime}, {{5, 5}, clFuchsia}});
}

}  // namespace
