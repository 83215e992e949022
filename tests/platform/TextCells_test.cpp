// A row of one-character cells drawn together must give, pixel for pixel, what one DrawTextW
// per cell gives: every kind of character (fallback fonts, marks, contextual scripts, pairs,
// emoji, hex boxes), faces whose glyphs overhang (a slanted Tahoma, bold), cells narrower than
// their glyphs, and a clip that cuts cells in two.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/backends/headless/Headless.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/FontResource.h"

namespace {

constexpr int32_t kHeight = 24;

struct Face {
  const char16_t* Name;
  int32_t Height;
  bool Italic;
  bool Bold;
};

std::vector<String> Characters(const String& Text) {
  std::vector<String> Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    const bool Pair = Text[I] >= 0xD800 && Text[I] <= 0xDBFF && I + 1 < Text.size();
    Result.push_back(Text.substr(I, Pair ? 2 : 1));
    if (Pair) ++I;
  }
  return Result;
}

// The cells drawn together, or one DrawTextW per cell, in the band from 1 to kHeight - 1.
void DrawCells(HDC DC, const std::vector<TTextCell>& Cells, bool Together) {
  if (Together) {
    DrawTextCells(DC, Cells, 1, kHeight - 1);
    return;
  }
  for (const TTextCell& Cell : Cells) {
    TRect Box{Cell.Left, 1, Cell.Right, kHeight - 1};
    DrawTextW(DC, Cell.Text, -1, Box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// The canvas's pixels, row by row.
std::vector<TColor> PixelsOf(TCanvas& C, int32_t Width) {
  std::vector<TColor> Pixels;
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      Pixels.push_back(C.Pixel(X, Y));
  return Pixels;
}

// The row drawn on a white bitmap, cell by cell or together, clipped to Clip; row by row.
std::vector<TColor> Draw(const Face& F, const std::vector<String>& Texts, int32_t Squeeze,
                         const TRect& Clip, bool Together) {
  TBitmap Bitmap;
  int32_t Width = 2;
  TCanvas* Measure = Bitmap.Canvas();
  Measure->Font()->SetName(F.Name);
  Measure->Font()->SetHeight(F.Height);
  TFontStyles Style;
  if (F.Italic) Style.Include(fsItalic);
  if (F.Bold) Style.Include(fsBold);
  Measure->Font()->SetStyle(Style);
  std::vector<TTextCell> Cells;
  for (const String& Text : Texts) {
    TTextCell Cell;
    Cell.Left = Width;
    Cell.Right = Width + std::max(0, Measure->TextWidth(Text) - Squeeze);
    std::copy(Text.begin(), Text.end(), Cell.Text);
    Cells.push_back(Cell);
    Width = Cell.Right;
  }
  Bitmap.SetSize(Width + 2, kHeight);
  TCanvas* C = Bitmap.Canvas();
  // A context of its own over the bitmap, clipped as a paint's context is.
  const cairo_rectangle_int_t ClipRect{Clip.Left, Clip.Top, Clip.Width(), Clip.Height()};
  cairo_region_t* Region = cairo_region_create_rectangle(&ClipRect);
  HDC DC = CreateDeviceContext(C->Handle()->Surface, {0, 0}, Region);
  cairo_region_destroy(Region);
  DC->Font = AcquireFont(F.Name, F.Height, Style);
  DC->TextColor = clNavy;
  DC->BkMode = TRANSPARENT;
  DrawCells(DC, Cells, Together);
  DeleteDeviceContext(DC);
  return PixelsOf(*C, Width + 2);
}

TEST(TextCells, DrawnTogetherAsEachCellAlone) {
  Headless::Use();
  const Face Faces[] = {{u"Tahoma", -11, false, false},
                        {u"Tahoma", -11, true, false},  // slanted by the renderer: overhangs
                        {u"DejaVu Sans", -13, false, true},
                        {u"WenQuanYi Micro Hei", -16, false, false}};
  const String Texts[] = {
      u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
      u"abcdefghijklmnopqrstuvwxyz{|}~ fij ffl W\u00e6\u00f6\u00df\u00c5\u0141\u0153",
      u"\u0301a\u0308 \u05e9\u05dc\u05d5\u05dd \u0633\u0644\u0627\u0645 \u0e20\u0e32\u0e29\u0e32"
      u"\u0e33 \u0928\u092e\u0938\u094d\u0924\u0947",
      u"\u4e2d\u6587\u5b57 \U00020BB7\U0001F600\u2614 \u0378\uE000\U000E0001\u200B\u00AD\t",
  };
  for (const Face& F : Faces) {
    for (const String& Text : Texts) {
      const std::vector<String> Cells = Characters(Text);
      for (const int32_t Squeeze : {0, 2}) {
        // The whole row, then a clip whose edges cut cells and the band's top.
        for (const TRect& Clip : {TRect{0, 0, 4000, kHeight}, TRect{7, 9, 61, kHeight - 3}}) {
          SCOPED_TRACE(StringToUtf8(F.Name) + (F.Italic ? " italic" : "") +
                       (F.Bold ? " bold" : "") + ", squeezed by " + std::to_string(Squeeze) +
                       ", clip from " + std::to_string(Clip.Left) + ": " + StringToUtf8(Text));
          const std::vector<TColor> Alone = Draw(F, Cells, Squeeze, Clip, false);
          const std::vector<TColor> Together = Draw(F, Cells, Squeeze, Clip, true);
          ASSERT_EQ(Alone.size(), Together.size());
          const auto Differs = std::mismatch(Alone.begin(), Alone.end(), Together.begin());
          EXPECT_TRUE(Differs.first == Alone.end())
              << "first different pixel at x "
              << (Differs.first - Alone.begin()) % (Alone.size() / kHeight) << ", y "
              << (Differs.first - Alone.begin()) / (Alone.size() / kHeight);
        }
      }
    }
  }
}

// A context whose clip is two rectangles with a gap between them: the cells lie inside the
// first, so their glyphs need no clip, and the line drawn after them runs across the gap, which
// the context must still keep out. Drawn cell by cell or together first; row by row.
std::vector<TColor> DrawThenCross(bool Together) {
  constexpr int32_t kWidth = 160;
  TBitmap Bitmap;
  Bitmap.SetSize(kWidth, kHeight);
  TCanvas* C = Bitmap.Canvas();
  const cairo_rectangle_int_t Parts[] = {{0, 0, 70, kHeight}, {90, 0, kWidth - 90, kHeight}};
  cairo_region_t* Region = cairo_region_create_rectangles(Parts, 2);
  HDC DC = CreateDeviceContext(C->Handle()->Surface, {0, 0}, Region);
  cairo_region_destroy(Region);
  DC->Font = AcquireFont(u"Tahoma", -11, {});
  DC->TextColor = clNavy;
  DC->BkMode = TRANSPARENT;
  std::vector<TTextCell> Cells;
  int32_t Left = 4;
  for (const char16_t* Text : {u"a", u"b", u"c"}) {
    TTextCell Cell;
    Cell.Left = Left;
    Cell.Right = Left + 7;
    std::copy(Text, Text + 1, Cell.Text);
    Cells.push_back(Cell);
    Left = Cell.Right;
  }
  DrawCells(DC, Cells, Together);
  TRect Across{0, 1, kWidth, kHeight - 1};
  DrawTextW(DC, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", -1, Across,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  DeleteDeviceContext(DC);
  return PixelsOf(*C, kWidth);
}

TEST(TextCells, ContextClipsWhatIsDrawnAfterTheCells) {
  Headless::Use();
  const std::vector<TColor> Alone = DrawThenCross(false);
  const std::vector<TColor> Together = DrawThenCross(true);
  EXPECT_EQ(Alone, Together);
  // The gap between the clip's rectangles stays white under the line drawn across it.
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 70; X < 90; ++X)
      ASSERT_EQ(Together[static_cast<size_t>(Y) * 160 + static_cast<size_t>(X)], clWhite)
          << "x " << X << ", y " << Y;
  // The line is drawn beyond it.
  bool DrawnBeyond = false;
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 90; X < 160; ++X)
      DrawnBeyond |= Together[static_cast<size_t>(Y) * 160 + static_cast<size_t>(X)] != clWhite;
  EXPECT_TRUE(DrawnBeyond);
}

}  // namespace
