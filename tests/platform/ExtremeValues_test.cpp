// Sizes, places and font heights at the ends of their range, set from a form file and from
// code: the control keeps the value it was given, painting and input stay defined (run under
// the asan preset, which includes UBSan) and the pixels are those of a control cut at the
// range's edge; a huge form gets a window of bounded size.

#include <gtest/gtest.h>

#include <string>

#include "platform/StdCtrls.h"
#include "platform/Streaming.h"
#include "support/FormFixture.h"

namespace {

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;

enum class Source { File, Code };

// A 120 x 60 white form with one red label, its geometry and font set from a file or from code.
struct LabelCase {
  const char* Name;
  int32_t Left, Top, Width, Height;
  int32_t FontHeight;
};

TForm* FormWithLabel(const LabelCase& Case, Source From) {
  auto* Form = new TForm(nullptr);
  if (From == Source::File) {
    const auto N = [](int32_t V) { return std::to_string(V); };
    ReadComponentFile(Form,
                      R"({ "name": "Form1", "class": "TForm", "properties": { "ClientWidth": 120,
          "ClientHeight": 60, "Color": 16777215 },
        "children": [ { "name": "Label1", "class": "TLabel", "properties": {
          "Left": )" + N(Case.Left) +
                          R"(, "Top": )" + N(Case.Top) + R"(, "Width": )" + N(Case.Width) +
                          R"(, "Height": )" + N(Case.Height) +
                          R"(, "Caption": "Wg", "Color": 255, "Font": { "Height": )" +
                          N(Case.FontHeight) + " } } } ] }",
                      "extreme.json");
  } else {
    Form->SetBounds(0, 0, 120, 60);
    Form->SetColor(clWhite);
    auto* Label = new TLabel(Form);
    Label->SetParent(Form);
    Label->SetCaption(u"Wg");
    Label->SetColor(clRed);
    Label->Font()->SetHeight(Case.FontHeight);
    Label->SetBounds(Case.Left, Case.Top, Case.Width, Case.Height);
  }
  return Form;
}

// Where the label's background shows: its bounds, cut at the range's edge, within the form and
// away from its text (which starts at the label's top-left corner).
bool ShowsLabelAt(const LabelCase& Case, int32_t X, int32_t Y) {
  const TRect Label = Bounds(Case.Left, Case.Top, Case.Width, Case.Height);
  return PtInRect(Label, {X, Y});
}

TEST(ExtremeValues, LabelsAtTheEndsOfTheRangePaintTheirVisiblePart) {
  const LabelCase Cases[] = {
      {"Left and Width at the maximum", kMax, 10, kMax, 20, -11},
      {"Left and Width at the minimum", kMin, 10, kMin, 20, -11},
      {"Left at the minimum, Width at the maximum", kMin, 10, kMax, 20, -11},
      {"Left far left, Width reaching into the form", kMin + 40, 10, kMax, 20, -11},
      {"Width and Height at the maximum", 70, 30, kMax, kMax, -11},
      {"Top and Height at the maximum", 10, kMax, 20, kMax, -11},
      {"font height at the minimum", 70, 30, 50, 30, kMin},
      {"font height at the maximum", 70, 30, 50, 30, kMax},
  };
  for (Source From : {Source::File, Source::Code}) {
    for (const LabelCase& Case : Cases) {
      SCOPED_TRACE(testing::Message() << Case.Name << (From == Source::File ? ", file" : ", code"));
      TForm* Form = FormWithLabel(Case, From);
      auto* Label = dynamic_cast<TLabel*>(Form->Components(0));
      ASSERT_NE(Label, nullptr);
      EXPECT_EQ(Label->Left(), Case.Left);
      EXPECT_EQ(Label->Width(), Case.Width);
      EXPECT_EQ(Label->Font()->Height(), Case.FontHeight);
      Form->Show();
      Headless::RunUntilIdle();
      // The label's far corner of the form, and a pixel outside it where the form shows.
      for (TPoint P : {TPoint{119, 59}, TPoint{60, 5}, TPoint{5, 55}}) {
        if (Case.FontHeight != -11 && PtInRect(Bounds(70, 30, 50, 30), P)) continue;  // glyphs
        EXPECT_EQ(Headless::Pixel(Form, P.X, P.Y), ShowsLabelAt(Case, P.X, P.Y) ? clRed : clWhite)
            << "at " << P.X << "," << P.Y;
      }
      // A press, a drag across the form and a release reach the label in its own coordinates
      // (a press on it captures the mouse); places on the screen are held within the range.
      int32_t LastX = 0;
      Label->SetOnMouseMove([&](TObject*, TShiftState, int32_t X, int32_t) { LastX = X; });
      Headless::Press(Form, {119, 59});
      Headless::Move(Form, {0, 0});
      Headless::Release(Form, {0, 0});
      Headless::RunUntilIdle();
      if (ShowsLabelAt(Case, 119, 59)) {
        EXPECT_EQ(LastX, ClampToInt32(int64_t{0} - Case.Left));
      }
      const TPoint Origin = Form->ClientOrigin();
      EXPECT_EQ(Label->ClientToScreen({kMax, kMin}),
                TPoint(ClampToInt32(int64_t{ClampToInt32(int64_t{Origin.X} + Case.Left)} + kMax),
                       ClampToInt32(int64_t{ClampToInt32(int64_t{Origin.Y} + Case.Top)} + kMin)));
      delete Form;
    }
  }
}

// The form keeps its size; its window and back buffer are at most 32,767 pixels a side and
// 2^26 pixels in all, the rows at the top kept.
TEST(ExtremeValues, AFormOfTheLargestSizeGetsABoundedWindow) {
  for (Source From : {Source::File, Source::Code}) {
    SCOPED_TRACE(From == Source::File ? "file" : "code");
    auto* Form = new TForm(nullptr);
    if (From == Source::File)
      ReadComponentFile(Form, R"({ "name": "Form1", "class": "TForm", "properties": {
          "ClientWidth": 2147483647, "ClientHeight": 2147483647, "Color": 255 } })",
                        "huge.json");
    else
      Form->SetBounds(0, 0, kMax, kMax);
    Form->SetColor(clRed);
    Form->Show();
    Headless::RunUntilIdle();
    EXPECT_EQ(Form->ClientWidth(), kMax);
    EXPECT_EQ(Form->ClientHeight(), kMax);
    EXPECT_EQ(Headless::Pixel(Form, 32766, 2047), clRed);
    EXPECT_EQ(Headless::Pixel(Form, 32767, 0), clNone);
    EXPECT_EQ(Headless::Pixel(Form, 0, 2048), clNone);
    // Resized to the other extreme once shown: the smallest window there is.
    Form->SetBounds(kMin, kMin, kMin, kMin);
    Headless::RunUntilIdle();
    EXPECT_EQ(Headless::Pixel(Form, 0, 0), clRed);
    EXPECT_EQ(Headless::Pixel(Form, 1, 0), clNone);
    delete Form;
  }
}

// A height beyond the range of a font's sizes still gives one, and its size in points holds.
TEST(ExtremeValues, FontHeightsAtTheEndsOfTheRange) {
  TFont Font;
  Font.SetHeight(kMin);
  EXPECT_EQ(Font.Size(), 1610612736);
  Font.SetSize(kMax);
  EXPECT_EQ(Font.Height(), kMin);
  Font.SetSize(kMin);
  EXPECT_EQ(Font.Height(), kMax);
  TBitmap Bitmap;
  Bitmap.SetSize(10, 10);
  for (int32_t Height : {kMin, kMax, kMin + 1}) {
    Bitmap.Canvas()->Font()->SetHeight(Height);
    const TSize Extent = Bitmap.Canvas()->TextExtent(u"W");
    EXPECT_GT(Extent.cx, 0);
    EXPECT_GT(Extent.cy, 0);
  }
}

}  // namespace
