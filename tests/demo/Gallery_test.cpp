// The button gallery: every face state shows at once, and the picture is saved for the docs.

#include <gtest/gtest.h>

#include <cstdlib>

#include "demo/GalleryForm.h"
#include "platform/backends/headless/Headless.h"

namespace {

TEST(Gallery, ShowsEveryFaceAtOnce) {
  Headless::Use();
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
  const char* Folder = std::getenv("TEST_OUTPUT_DIR");
  const std::string Path = std::string(Folder != nullptr ? Folder : ".") + "/gallery.png";
  EXPECT_TRUE(Headless::SavePng(&Gallery, Path));
  Headless::Release(&Gallery, {Hot.Left + 5, Hot.Top + 5});
  Headless::RunUntilIdle();
}

}  // namespace
