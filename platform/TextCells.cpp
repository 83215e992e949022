// Many one-character texts in a row, each in its own cell, as an edit box draws its visible
// text: drawn as if by one DrawTextW per cell, pixel for pixel, at the cost of one.
//
// Each cell's layout is the one DrawTextW would use (the font's layout cache). Its glyphs go
// into one glyph string per font, placed where the layout would place them, and each string is
// drawn once inside one clip. The glyph positions are sums of whole pixels and Pango units
// (multiples of 1/1024), so Cairo receives exactly the coordinates the layouts would give it. A
// cell's own clip changes nothing when its glyphs' ink lies inside the cell; a cell whose ink
// reaches out of it (an overhang, an accent) or that holds a hex box is drawn by DrawTextW
// itself, clipped to the cell.

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Gdi.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/FontResource.h"

namespace {

constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// The glyphs of one font, gathered from many cells: positions in Pango units from the left
// edge of the first cell.
struct GlyphRun {
  // Held, since the layouts that brought it may leave the cache before the drawing.
  PangoFont* Font;
  PangoGlyphString* Glyphs = pango_glyph_string_new();
  int Pen = 0;  // where the glyph string's own positions stand, the sum of its widths
  explicit GlyphRun(PangoFont* Of) : Font(PANGO_FONT(g_object_ref(Of))) {}
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;
  ~GlyphRun() {
    pango_glyph_string_free(Glyphs);
    g_object_unref(Font);
  }

  void Append(const PangoGlyphInfo& Glyph, int64_t At) {
    const int Index = Glyphs->num_glyphs;
    // Pango reallocates at every change of size: grow by doubling, and count the glyphs here.
    if (Index >= Glyphs->space) pango_glyph_string_set_size(Glyphs, std::max(2 * Index, 16));
    Glyphs->num_glyphs = Index + 1;
    PangoGlyphInfo& Added = Glyphs->glyphs[Index];
    Added = Glyph;
    // A glyph is drawn at the sum of the widths before it plus its offset: the offset makes
    // up the difference, and the width stays what it was for any drawing that uses it.
    Added.geometry.x_offset = static_cast<int>(At - Pen);
    Glyphs->log_clusters[Index] = 0;
    Pen += Glyph.geometry.width;
  }
};

// Whether the layout's glyphs, drawn from Left, keep their ink between the visible edges of
// its cell, and it draws no hex box (whose frame Pango strokes apart from the glyph's extents).
bool InkStaysInside(const TextLayoutFacts& Facts, int64_t Left, const TRect& Visible) {
  if (Facts.HasUnknownGlyphs) return false;
  const PangoRectangle& Ink = Facts.Ink;
  if (Ink.width == 0 || Ink.height == 0) return true;
  const int64_t InkLeft = Left * PANGO_SCALE + Ink.x;
  const int64_t InkRight = InkLeft + Ink.width;
  return InkLeft >= int64_t{Visible.Left} * PANGO_SCALE &&
         InkRight <= int64_t{Visible.Right} * PANGO_SCALE;
}

}  // namespace

void DrawTextCells(HDC DC, const std::vector<TTextCell>& Cells, int32_t Top, int32_t Bottom) {
  if (DC == nullptr || Cells.empty()) return;
  if (!DC->Font) DC->Font = AcquireFont(u"Tahoma", -11, {});
  FontResource& Font = *DC->Font;
  const auto DrawAlone = [DC, Top, Bottom](const TTextCell& Cell) {
    TRect Box{Cell.Left, Top, Cell.Right, Bottom};
    DrawTextW(DC, Cell.Text, -1, Box, kCellFormat);
  };
  // Underlines and backgrounds are drawn per layout line, not per glyph.
  if (Font.Underline || Font.StrikeOut || DC->BkMode == OPAQUE) {
    for (const TTextCell& Cell : Cells)
      DrawAlone(Cell);
    return;
  }

  Font.Layouts.DropIfStale();  // once for every cell's layout
  const TRect ClipBox = GetClipBox(DC);
  const int32_t LineHeight = Font.Height();
  const int64_t Margin = std::max(LineHeight, 1);
  // DrawTextW's vertical centring of one line in a cell of these edges.
  const int64_t LineTop = Top + (int64_t{Bottom} - Top - LineHeight) / 2;
  const int64_t Origin = Cells.front().Left;

  // One run per font, in the order the fonts are first met, so the drawing order is fixed.
  std::vector<std::unique_ptr<GlyphRun>> Runs;
  std::unordered_map<PangoFont*, GlyphRun*> RunOfFont;
  int64_t BatchLeft = INT64_MAX, BatchRight = INT64_MIN;
  int32_t VisibleTop = 0, VisibleBottom = 0;
  // The batched glyphs' ink in Pango units from the baseline's row, and whether any reaches
  // above or below the visible rows (which only the batch's clip then keeps out).
  int64_t InkLeft = INT64_MAX, InkRight = INT64_MIN, InkTop = INT64_MAX, InkBottom = INT64_MIN;
  const int64_t BaselineY = (LineTop + Font.Ascent) * PANGO_SCALE;
  for (const TTextCell& Cell : Cells) {
    const TRect Visible = IntersectRects({Cell.Left, Top, Cell.Right, Bottom}, ClipBox);
    if (Visible.IsEmpty()) continue;
    // The lines DrawTextW leaves out for lying too far from what is visible.
    if (LineTop - Margin >= Visible.Bottom || LineTop + LineHeight + Margin <= Visible.Top)
      continue;
    TextLayoutFacts Facts;
    PangoLayout* Layout = Font.Layouts.Acquire(Font, Cell.Text, -1, Facts, true);
    if (Cell.Left - Margin >= Visible.Right || Cell.Left + Facts.Width + Margin <= Visible.Left) {
      g_object_unref(Layout);
      continue;
    }
    if (!InkStaysInside(Facts, Cell.Left, Visible)) {
      g_object_unref(Layout);
      DrawAlone(Cell);
      continue;
    }
    BatchLeft = std::min<int64_t>(BatchLeft, Visible.Left);
    BatchRight = std::max<int64_t>(BatchRight, Visible.Right);
    VisibleTop = Visible.Top;  // the same for every cell: the cells share their edges
    VisibleBottom = Visible.Bottom;
    if (Facts.Ink.width != 0 && Facts.Ink.height != 0) {
      const int64_t Left = int64_t{Cell.Left} * PANGO_SCALE + Facts.Ink.x;
      InkLeft = std::min(InkLeft, Left);
      InkRight = std::max(InkRight, Left + Facts.Ink.width);
      // Drawn with the primary font's baseline Ascent below the line's top, as in DrawTextW.
      const int64_t Top = BaselineY + Facts.Ink.y - Facts.Baseline;
      InkTop = std::min(InkTop, Top);
      InkBottom = std::max(InkBottom, Top + Facts.Ink.height);
    }
    // The runs of the layout's one line, placed as the renderer places them: each after the
    // widths of those before it.
    PangoLayoutLine* Line = pango_layout_get_line_readonly(Layout, 0);
    int64_t RunX = (int64_t{Cell.Left} - Origin) * PANGO_SCALE + Facts.FirstLineX;
    for (GSList* Item = Line->runs; Item != nullptr; Item = Item->next) {
      const auto* Run = static_cast<const PangoGlyphItem*>(Item->data);
      PangoFont* RunFont = Run->item->analysis.font;
      GlyphRun*& Into = RunOfFont[RunFont];
      if (Into == nullptr) Into = Runs.emplace_back(std::make_unique<GlyphRun>(RunFont)).get();
      int64_t GlyphX = RunX;
      for (int I = 0; I < Run->glyphs->num_glyphs; ++I) {
        const PangoGlyphInfo& Glyph = Run->glyphs->glyphs[I];
        Into->Append(Glyph, GlyphX + Glyph.geometry.x_offset);
        GlyphX += Glyph.geometry.width;
      }
      RunX = GlyphX;
    }
    g_object_unref(Layout);
  }
  // Glyphs without ink (spaces, zero-width characters) draw nothing.
  if (Runs.empty() || InkTop >= InkBottom) return;

  // Across, each cell's ink lies inside its visible part (tested above); when it also lies
  // inside the visible rows, no clip changes a pixel of the batch, and the context's own clip
  // is left out too where all of the ink lies inside it. The pixels an ink box touches are
  // those from its left and top edges rounded down to its right and bottom edges rounded up
  // (a right shift rounds down, also below zero).
  const bool InkInsideRows = InkTop >= int64_t{VisibleTop} * PANGO_SCALE &&
                             InkBottom <= int64_t{VisibleBottom} * PANGO_SCALE;
  static_assert(PANGO_SCALE == 1 << 10);
  const auto PixelFloor = [](int64_t Units) { return static_cast<int32_t>(Units >> 10); };
  const auto PixelCeil = [](int64_t Units) { return static_cast<int32_t>(-(-Units >> 10)); };
  cairo_t* Cr = nullptr;
  if (InkInsideRows) {
    Cr = DC->CairoWithin(
        {PixelFloor(InkLeft), PixelFloor(InkTop), PixelCeil(InkRight), PixelCeil(InkBottom)});
  } else {
    Cr = DC->Cairo();
    cairo_save(Cr);
    cairo_rectangle(Cr, static_cast<double>(BatchLeft), VisibleTop,
                    static_cast<double>(BatchRight - BatchLeft), VisibleBottom - VisibleTop);
    cairo_clip(Cr);
  }
  SetSourceColor(Cr, DC->TextColor);
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_DEFAULT);
  for (const auto& Run : Runs) {
    // The primary font's baseline sits Ascent below the line's top, as in DrawTextW.
    cairo_move_to(Cr, static_cast<double>(Origin), static_cast<double>(LineTop + Font.Ascent));
    pango_cairo_show_glyph_string(Cr, Run->Font, Run->Glyphs);
  }
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
  cairo_new_path(Cr);
  if (!InkInsideRows) cairo_restore(Cr);
}
