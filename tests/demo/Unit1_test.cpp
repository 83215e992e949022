// The demonstration form: its settings, labels, engine and focus behaviour.

#include <gtest/gtest.h>

#include "demo/Unit1.h"
#include "library/KySkinEngine.h"
#include "platform/Gdi.h"
#include "platform/backends/headless/Headless.h"
#include "support/DemoFormFixture.h"

namespace {

TEST_F(DemoFormTest, OpensAsAFixedCentredDialog) {
  EXPECT_EQ(Form->Caption(), u"Tessaly Demo");
  EXPECT_EQ(Form->ClientWidth(), 228);
  EXPECT_EQ(Form->ClientHeight(), 128);
  EXPECT_EQ(Form->BorderStyle(), bsDialog);
  // On the 1280 by 1024 screen this expects (526, 448), worked out from the client size alone with
  // no allowance for a border or caption.
  EXPECT_EQ(Headless::WindowOrigin(Form), (TPoint{(1280 - 228) / 2, (1024 - 128) / 2}));
  EXPECT_EQ(Headless::Pixel(Form, 200, 120), ColorToRGB(clBtnFace));
}

TEST_F(DemoFormTest, LabelsSitWhereTheFormPutsThemAndHaveEveryGlyph) {
  ASSERT_NE(Form->Label1, nullptr);
  EXPECT_EQ(Form->Label1->BoundsRect(), Bounds(24, 16, 48, 13));
  EXPECT_EQ(Form->Label1->Caption(), u"用户名：");
  EXPECT_EQ(Form->Label2->BoundsRect(), Bounds(24, 48, 39, 13));
  EXPECT_EQ(Form->Label2->Caption(), u"密 码：");
  // A count of zero matters because the dark-pixel check below would also pass on placeholder
  // boxes drawn for missing characters.
  EXPECT_EQ(CountUnknownGlyphs(Form->Font(), Form->Label1->Caption()), 0);
  EXPECT_EQ(CountUnknownGlyphs(Form->Font(), Form->Label2->Caption()), 0);
  // Scans the 48 by 13 area of Label1, 624 pixels, adding one for each whose low byte, red in a
  // TColor, is under 128.
  int Dark = 0;
  for (int Y = 16; Y < 29; ++Y)
    for (int X = 24; X < 72; ++X)
      Dark += (ColorToRGB(Headless::Pixel(Form, X, Y)) & 0xFF) < 128;
  EXPECT_GT(Dark, 20) << "the first label's text is drawn";
}

TEST_F(DemoFormTest, CreatesItsEngineHostedOnTheFormWithNoActiveControl) {
  ASSERT_NE(Form->ControlEngine, nullptr);
  EXPECT_EQ(Form->ControlEngine->Owner(), Form);
  EXPECT_EQ(Form->ControlEngine->TagretControl(), Form);
  EXPECT_EQ(Form->ControlEngine->ActiveControl(), nullptr);
  int FormKeys = 0;
  Form->SetOnKeyPress([&](TObject*, Char&) { ++FormKeys; });
  Headless::Type(u"ab");
  Headless::RunUntilIdle();
  EXPECT_EQ(FormKeys, 2) << "keys typed before any click reach the form";
}

TEST_F(DemoFormTest, AnyButtonOnEmptySpaceGivesTheFormTheFocus) {
  for (TMouseButton Button : {mbLeft, mbRight, mbMiddle}) {
    SCOPED_TRACE(int(Button));
    // Focus won in the previous pass would otherwise let the next button pass without doing
    // anything.
    Headless::Deactivate(Form);
    Headless::RunUntilIdle();
    ASSERT_FALSE(Form->Focused());
    // Both labels end by x 72 and y 61, so this point is clear of them.
    Headless::Click(Form, {200, 110}, Button);
    Headless::RunUntilIdle();
    EXPECT_TRUE(Form->Focused());
  }
}

TEST_F(DemoFormTest, WheelOverNoControlIsOfferedToTheForm) {
  int Wheels = 0;
  Form->SetOnMouseWheel([&](TObject*, TShiftState, int32_t Delta, TPoint, bool& Handled) {
    // Summing rather than assigning means a notch delivered twice would give 240 and fail.
    Wheels += Delta;
    Handled = true;
  });
  // The point lies inside Label1's bounds, so the label must not keep the wheel from the form.
  Headless::Wheel(Form, {30, 20}, 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(Wheels, 120);
}

}  // namespace
