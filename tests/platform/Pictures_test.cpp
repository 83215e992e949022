// Pictures loaded from files: the kind of graphic each format becomes, its pixels, and a
// clear error for a file that does not load.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Pictures.h"

namespace {

std::filesystem::path TempFile(const std::string& Name) {
  return std::filesystem::temp_directory_path() /
         ("pictures-test-" + std::to_string(getpid()) + "-" + Name);
}

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(V & 0xFF);
  Out.push_back((V >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// A 24-bit BMP, bottom-up rows padded to four bytes. Pixels as 0x00BBGGRR, top row first.
void WriteBmp(const std::filesystem::path& Path, int W, int H, const std::vector<TColor>& Pixels) {
  const int Stride = (W * 3 + 3) & ~3;
  std::vector<uint8_t> Out{'B', 'M'};
  Put32(Out, 54 + Stride * H);
  Put32(Out, 0);
  Put32(Out, 54);
  Put32(Out, 40);
  Put32(Out, W);
  Put32(Out, H);
  Put16(Out, 1);
  Put16(Out, 24);
  for (int I = 0; I < 6; ++I)
    Put32(Out, 0);
  for (int Y = H - 1; Y >= 0; --Y) {
    for (int X = 0; X < W; ++X) {
      const TColor C = Pixels[Y * W + X];
      Out.push_back((C >> 16) & 0xFF);
      Out.push_back((C >> 8) & 0xFF);
      Out.push_back(C & 0xFF);
    }
    for (int P = W * 3; P < Stride; ++P)
      Out.push_back(0);
  }
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Out.data()), Out.size());
}

// A half-transparent red 8 x 8 PNG.
void WritePng(const std::filesystem::path& Path) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* Cr = cairo_create(S);
  cairo_set_source_rgba(Cr, 1, 0, 0, 0.5);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  cairo_surface_write_to_png(S, Path.c_str());
  cairo_surface_destroy(S);
}

// An 8 x 8 icon of 32-bit pixels with alpha: half-transparent red.
void WriteIco(const std::filesystem::path& Path) {
  std::vector<uint8_t> Image;
  Put32(Image, 40);
  Put32(Image, 8);
  Put32(Image, 16);  // the colour rows and the mask rows
  Put16(Image, 1);
  Put16(Image, 32);
  for (int I = 0; I < 6; ++I)
    Put32(Image, 0);
  for (int P = 0; P < 64; ++P)
    Image.insert(Image.end(), {0, 0, 255, 128});
  Image.insert(Image.end(), 32, 0);  // the mask: every pixel shown
  std::vector<uint8_t> Out;
  Put16(Out, 0);
  Put16(Out, 1);
  Put16(Out, 1);
  Out.insert(Out.end(), {8, 8, 0, 0});
  Put16(Out, 1);
  Put16(Out, 32);
  Put32(Out, static_cast<uint32_t>(Image.size()));
  Put32(Out, 22);
  Out.insert(Out.end(), Image.begin(), Image.end());
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Out.data()), Out.size());
}

TEST(Pictures, BitmapFileBecomesATBitmapWithItsPixels) {
  const auto Path = TempFile("glyph.bmp");
  WriteBmp(Path, 3, 2, {clRed, clLime, clBlue, clFuchsia, clWhite, clBlack});
  TPicture Picture;
  Picture.LoadFromFile(Utf8ToString(Path.string()));
  auto* Bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Picture.Width(), 3);
  EXPECT_EQ(Picture.Height(), 2);
  EXPECT_EQ(Bitmap->Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(Bitmap->Canvas()->Pixel(2, 0), clBlue);
  EXPECT_EQ(Bitmap->TransparentColor(), clFuchsia) << "the bottom-left pixel's colour";
  std::filesystem::remove(Path);
}

TEST(Pictures, PngAndIconBecomeBlendedGraphics) {
  const auto Png = TempFile("glyph.png");
  const auto Ico = TempFile("glyph.ico");
  WritePng(Png);
  WriteIco(Ico);
  TPicture PngPicture, IconPicture;
  PngPicture.LoadFromFile(Utf8ToString(Png.string()));
  IconPicture.LoadFromFile(Utf8ToString(Ico.string()));
  EXPECT_NE(dynamic_cast<TPngImage*>(PngPicture.Graphic()), nullptr);
  EXPECT_NE(dynamic_cast<TIcon*>(IconPicture.Graphic()), nullptr);
  EXPECT_EQ(IconPicture.Width(), 8);

  TBitmap Target;
  Target.SetSize(16, 16);
  Target.Canvas()->Brush()->SetColor(clWhite);
  Target.Canvas()->FillRect({0, 0, 16, 16});
  Target.Canvas()->StretchDraw({0, 0, 16, 16}, PngPicture.Graphic());
  const TColor Blended = Target.Canvas()->Pixel(8, 8);
  EXPECT_EQ(Blended & 0xFF, 255);
  EXPECT_NEAR((Blended >> 8) & 0xFF, 127, 2) << "half red over white is pink";
  std::filesystem::remove(Png);
  std::filesystem::remove(Ico);
}

TEST(Pictures, AFileThatDoesNotLoadThrowsAndLeavesThePicture) {
  const auto Bad = TempFile("broken.png");
  std::ofstream(Bad) << "not a picture";
  TPicture Picture;
  Picture.Bitmap()->SetSize(4, 4);
  TGraphic* Before = Picture.Graphic();
  for (const auto& Path : {Bad, TempFile("missing.bmp")}) {
    try {
      Picture.LoadFromFile(Utf8ToString(Path.string()));
      ADD_FAILURE() << "loading " << Path << " must throw";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(Utf8ToString(Path.filename().string())), String::npos) << E.what();
    }
    EXPECT_EQ(Picture.Graphic(), Before);
  }
  std::filesystem::remove(Bad);
}

}  // namespace
