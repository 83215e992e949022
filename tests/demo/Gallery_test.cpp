// The gallery: every face state of the button shows at once, and the edits with their text,
// selection, scroll and mask; and the login dialog filled in. The pictures are saved for the
// docs (scripts/update-pictures.sh).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "demo/GalleryForm.h"
#include "demo/Unit1.h"
#include "library/KyTimer.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"
#include "support/DemoForm.h"

namespace {

std::string OutputPath(const char* Name) {
  const char* Folder = std::getenv("TEST_OUTPUT_DIR");
  return std::string(Folder != nullptr ? Folder : ".") + "/" + Name;
}

// The edits' caret timers run on a clock that only the test moves, so the pictures do not
// depend on when a blink falls.
class Gallery : public testing::Test {
 protected:
  void SetUp() override {
    Headless::Use();
    FPrevious = SetMultimediaTimer(&Clock);
  }
  void TearDown() override {
    KyTimerFinalization();
    Headless::RunUntilIdle();
    SetMultimediaTimer(FPrevious);
  }
  TFakeMultimediaTimer Clock;

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(Gallery, ShowsEveryFaceAtOnce) {
  TGalleryForm Gallery(nullptr);
  Gallery.Show();
  Headless::RunUntilIdle();
  // Press "Pressed" (it becomes the focused, active button) and, holding the button, move onto
  // "Hot".
  const TRect Pressed = Gallery.StateButtons[2]->BoundsRect();
  const TRect Hot = Gallery.StateButtons[1]->BoundsRect();
  Headless::Press(&Gallery, {Pressed.Left + 5, Pressed.Top + 5});
  Headless::Move(&Gallery, {Hot.Left + 5, Hot.Top + 5});
  Headless::RunUntilIdle();
  EXPECT_EQ(Gallery.StateButtons[0]->FaceState(), tbPushButtonNormal);
  EXPECT_EQ(Gallery.StateButtons[1]->FaceState(), tbPushButtonHot);
  EXPECT_EQ(Gallery.StateButtons[2]->FaceState(), tbPushButtonPressed);
  EXPECT_EQ(Gallery.StateButtons[3]->FaceState(), tbPushButtonDisabled);
  // Each face differs at the middle of its left border.
  TColor Borders[4];
  for (int I = 0; I < 4; ++I) {
    const TRect B = Gallery.StateButtons[I]->BoundsRect();
    Borders[I] = Headless::Pixel(&Gallery, B.Left, B.Top + 12);
  }
  for (int I = 0; I < 4; ++I)
    for (int J = I + 1; J < 4; ++J)
      EXPECT_NE(Borders[I], Borders[J]) << I << " " << J;
  // The disabled row shows its glyphs greyed, not in colour.
  const TRect Disabled = Gallery.LayoutButtons[1][2]->BoundsRect();
  int Green = 0, Grey = 0;
  for (int Y = Disabled.Top; Y < Disabled.Bottom; ++Y)
    for (int X = Disabled.Left; X < Disabled.Right; ++X) {
      const TColor P = Headless::Pixel(&Gallery, X, Y);
      Green += P == RGB(30, 150, 60);
      Grey += (P & 0xFF) == ((P >> 8) & 0xFF) && (P & 0xFF) == ((P >> 16) & 0xFF) &&
              (P & 0xFF) > 140 && (P & 0xFF) < 200;
    }
  EXPECT_EQ(Green, 0);
  EXPECT_GT(Grey, 20);
  EXPECT_TRUE(Headless::SavePng(&Gallery, OutputPath("gallery.png")));
  Headless::Release(&Gallery, {Hot.Left + 5, Hot.Top + 5});
  Headless::RunUntilIdle();
}

// A selection shows only in the focused edit: the second picture has the focus there.
TEST_F(Gallery, ShowsTheEdits) {
  TGalleryForm Gallery(nullptr);
  Gallery.Show();
  Headless::RunUntilIdle();
  TKyCustomEdit* Selected = Gallery.Edits[TGalleryForm::EditSelected];
  const TRect Box = Selected->BoundsRect();
  Headless::Press(&Gallery, {Box.Left + 2, Box.Top + 10});
  Headless::Move(&Gallery, {Box.Left + 60, Box.Top + 10});
  Headless::Release(&Gallery, {Box.Left + 60, Box.Top + 10});
  Headless::RunUntilIdle();
  EXPECT_TRUE(Selected->Focused());
  EXPECT_EQ(Selected->SelStart(), 0);
  EXPECT_GT(Selected->SelLength(), 0);
  // The selection band, the scrolled caret end and the frames.
  int Band = 0;
  for (int32_t X = Box.Left + 4; X < Box.Left + 60; ++X)
    Band += Headless::Pixel(&Gallery, X, Box.Top + 10) == ColorToRGB(clHighlight);
  EXPECT_GT(Band, 20);
  EXPECT_LT(Gallery.Edits[TGalleryForm::EditScrolled]->VirtualPosition(), 0);
  EXPECT_EQ(Gallery.Edits[TGalleryForm::EditPlain]->VirtualPosition(), 0);
  for (TKyCustomEdit* Edit : Gallery.Edits)
    EXPECT_EQ(Headless::Pixel(&Gallery, Edit->Left(), Edit->Top()), clBlue);
  // The published edit: white to type into, the button face where typing will not work.
  const TColor Inside[] = {clWhite, ColorToRGB(clBtnFace), ColorToRGB(clBtnFace)};
  for (int I = 0; I < TGalleryForm::KyEditCount; ++I) {
    const TKyEdit* Edit = Gallery.KyEdits[I];
    EXPECT_EQ(Headless::Pixel(&Gallery, Edit->Left(), Edit->Top()), clBlue) << I;
    EXPECT_EQ(Headless::Pixel(&Gallery, Edit->Left() + 2, Edit->Top() + 10), Inside[I]) << I;
  }
  EXPECT_TRUE(Headless::SavePng(&Gallery, OutputPath("gallery-edits.png")));
}

// The login dialog as a user leaves it before clicking a button: a name typed (Latin and
// Chinese), Tab to the password box, a password typed and shown masked.
TEST_F(Gallery, ShowsTheLoginDialogFilledIn) {
  TForm1* Login = NewDemoForm();
  Login->Show();
  Headless::RunUntilIdle();
  Headless::Click(Login, {Login->Txt->Left() + 10, Login->Txt->Top() + 10});
  Headless::Type(u"Li Lei 李雷");
  Headless::Tap(VK_TAB);
  Headless::Type(u"secret42");
  Headless::RunUntilIdle();
  EXPECT_EQ(Login->Txt->Text(), u"Li Lei 李雷");
  EXPECT_EQ(Login->Pwd->Text(), u"secret42");
  EXPECT_TRUE(Login->Pwd->Focused());
  EXPECT_FALSE(Login->Txt->Focused());
  EXPECT_TRUE(Headless::SavePng(Login, OutputPath("demo.png")));
  delete Login;
}

}  // namespace
