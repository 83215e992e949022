#include "platform/detail/DeviceContext.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/detail/FontResource.h"

void SetSourceColor(cairo_t* Cr, TColor Color) {
  const TColor Rgb = ColorToRGB(Color);
  cairo_set_source_rgb(Cr, (Rgb & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0,
                       ((Rgb >> 16) & 0xFF) / 255.0);
}

std::vector<TRect> RegionRects(const cairo_region_t* Region) {
  std::vector<TRect> Rects;
  for (int I = 0, N = cairo_region_num_rectangles(Region); I < N; ++I) {
    cairo_rectangle_int_t Part;
    cairo_region_get_rectangle(Region, I, &Part);
    Rects.push_back(Bounds(Part.x, Part.y, Part.width, Part.height));
  }
  return Rects;
}

cairo_rectangle_int_t RegionRect(const TRect& Rect) {
  if (Rect.IsEmpty()) return {Rect.Left, Rect.Top, 0, 0};
  return {Rect.Left, Rect.Top, Rect.Width(), Rect.Height()};
}

HDC CreateDeviceContext(cairo_surface_t* Surface, TPoint Origin, const cairo_region_t* Clip) {
  auto* DC = new DeviceContext;
  DC->Surface = cairo_surface_reference(Surface);
  DC->Origin = Origin;
  const TRect Whole{0, 0, cairo_image_surface_get_width(Surface),
                    cairo_image_surface_get_height(Surface)};
  if (Clip != nullptr) {
    cairo_rectangle_int_t Extents;
    cairo_region_get_extents(Clip, &Extents);
    DC->ClipBox = IntersectRects(
        Whole, {Extents.x, Extents.y, Extents.x + Extents.width, Extents.y + Extents.height});
    DC->ClipRegion = cairo_region_copy(Clip);
    DC->ClipsCairo = true;
  } else {
    DC->ClipBox = Whole;
    const cairo_rectangle_int_t All{0, 0, Whole.Right, Whole.Bottom};
    DC->ClipRegion = cairo_region_create_rectangle(&All);
  }
  return DC;
}

namespace {

// Makes the context's Cairo context, translated by its origin, with its clip pending when it
// has one.
void MakeCairo(DeviceContext& DC) {
  DC.Cr = cairo_create(DC.Surface);
  cairo_set_antialias(DC.Cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(DC.Cr, DC.Origin.X, DC.Origin.Y);
  DC.CairoClipPending = DC.ClipsCairo;
}

}  // namespace

cairo_t* DeviceContext::Cairo() {
  if (Cr == nullptr) MakeCairo(*this);
  if (CairoClipPending) {
    CairoClipPending = false;
    // The context is translated by Origin: the clip's rectangles, in device coordinates, are
    // given in logical ones.
    for (int I = 0, Count = cairo_region_num_rectangles(ClipRegion); I < Count; ++I) {
      cairo_rectangle_int_t Part;
      cairo_region_get_rectangle(ClipRegion, I, &Part);
      cairo_rectangle(Cr, Part.x - Origin.X, Part.y - Origin.Y, Part.width, Part.height);
    }
    cairo_clip(Cr);
  }
  return Cr;
}

cairo_t* DeviceContext::CairoWithin(const TRect& Box) {
  if (Cr != nullptr || !ClipsCairo) return Cairo();
  TRect Device = Box;
  OffsetRect(Device, Origin.X, Origin.Y);
  const cairo_rectangle_int_t Area = RegionRect(Device);
  if (cairo_region_contains_rectangle(ClipRegion, &Area) != CAIRO_REGION_OVERLAP_IN) return Cairo();
  MakeCairo(*this);  // its clip pending
  return Cr;
}

namespace {

// A context on Parent's surface with its origin at Origin (device coordinates), clipped to
// Parent's clip and Area (device coordinates); null when they do not meet.
HDC CreateNarrowedContext(HDC Parent, const TRect& Area, TPoint Origin) {
  cairo_region_t* Clip = cairo_region_copy(Parent->ClipRegion);
  const cairo_rectangle_int_t Narrowed = RegionRect(Area);
  cairo_region_intersect_rectangle(Clip, &Narrowed);
  HDC Context =
      cairo_region_is_empty(Clip) ? nullptr : CreateDeviceContext(Parent->Surface, Origin, Clip);
  cairo_region_destroy(Clip);
  return Context;
}

}  // namespace

HDC CreateChildDeviceContext(HDC Parent, const TRect& ChildBounds) {
  TRect Area = ChildBounds;
  OffsetRect(Area, Parent->Origin.X, Parent->Origin.Y);
  return CreateNarrowedContext(Parent, Area, {Area.Left, Area.Top});
}

HDC CreateClippedDC(HDC DC, const TRect& Rect) {
  if (DC == nullptr) return nullptr;
  TRect Area = Rect;
  OffsetRect(Area, DC->Origin.X, DC->Origin.Y);
  return CreateNarrowedContext(DC, Area, DC->Origin);
}

void DeleteDC(HDC DC) {
  DeleteDeviceContext(DC);
}

void DeleteDeviceContext(HDC DC) {
  if (DC == nullptr) return;
  cairo_destroy(DC->Cr);
  cairo_region_destroy(DC->ClipRegion);
  cairo_surface_destroy(DC->Surface);
  delete DC;
}

TColor SetTextColor(HDC DC, TColor Color) {
  if (DC == nullptr) return clNone;
  return std::exchange(DC->TextColor, Color);
}

TColor SetBkColor(HDC DC, TColor Color) {
  if (DC == nullptr) return clNone;
  return std::exchange(DC->BkColor, Color);
}

int SetBkMode(HDC DC, int Mode) {
  if (DC == nullptr) return 0;
  return std::exchange(DC->BkMode, Mode);
}

namespace {

// Writes an opaque colour into the pixels of Device (device coordinates) that lie inside the
// context's clip region, as Cairo's fill of that rectangle would write them; false, with nothing
// written, when the surface is not a 32-bit image that this can write into.
bool FillPixels(HDC DC, const TRect& Device, TColor Color) {
  cairo_surface_t* Surface = DC->Surface;
  if (cairo_surface_get_type(Surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t Format = cairo_image_surface_get_format(Surface);
  if (Format != CAIRO_FORMAT_RGB24 && Format != CAIRO_FORMAT_ARGB32) return false;
  cairo_surface_flush(Surface);
  unsigned char* Data = cairo_image_surface_get_data(Surface);
  if (Data == nullptr) return false;
  const int Stride = cairo_image_surface_get_stride(Surface);
  // Opaque, so premultiplying changes nothing; the unused byte of RGB24 is written as Cairo
  // writes it, full.
  const auto Rgb = static_cast<uint32_t>(ColorToRGB(Color));
  const uint32_t Pixel =
      0xFF000000u | ((Rgb & 0xFFu) << 16) | (Rgb & 0xFF00u) | ((Rgb >> 16) & 0xFFu);
  for (int I = 0, N = cairo_region_num_rectangles(DC->ClipRegion); I < N; ++I) {
    cairo_rectangle_int_t Part;
    cairo_region_get_rectangle(DC->ClipRegion, I, &Part);
    const TRect Area =
        IntersectRects(Device, {Part.x, Part.y, Part.x + Part.width, Part.y + Part.height});
    if (Area.IsEmpty()) continue;
    // One row filled pixel by pixel, the others copied from it: memcpy moves many pixels an
    // instruction, where the loop stores one.
    const auto Count = static_cast<uint32_t>(Area.Width());  // positive: the area is not empty
    auto* First =
        reinterpret_cast<uint32_t*>(Data + static_cast<ptrdiff_t>(Area.Top) * Stride) + Area.Left;
    std::fill(First, First + Count, Pixel);
    for (int32_t Y = Area.Top + 1; Y < Area.Bottom; ++Y)
      std::memcpy(Data + static_cast<ptrdiff_t>(Y) * Stride + static_cast<ptrdiff_t>(Area.Left) * 4,
                  First, size_t{Count} * 4);
  }
  cairo_surface_mark_dirty_rectangle(Surface, Device.Left, Device.Top, Device.Width(),
                                     Device.Height());
  return true;
}

}  // namespace

// Cut to the clip first: Cairo holds device coordinates in 24.8 fixed point, so the edges of a
// control millions of pixels wide would wrap around and fill the wrong pixels. A solid fill in
// whole pixels is written straight into the image: the same pixels, without the path and clip
// machinery that made up most of the cost of a small fill such as a caret's strip.
void FillRectColor(HDC DC, const TRect& Rect, TColor Color) {
  if (DC == nullptr) return;
  const TRect Visible = IntersectRects(Rect, GetClipBox(DC));
  if (Visible.IsEmpty()) return;
  TRect Device = Visible;
  OffsetRect(Device, DC->Origin.X, DC->Origin.Y);
  if (FillPixels(DC, Device, Color)) return;
  cairo_t* Cr = DC->Cairo();
  SetSourceColor(Cr, Color);
  cairo_rectangle(Cr, Visible.Left, Visible.Top, Visible.Width(), Visible.Height());
  cairo_fill(Cr);
}

void FrameRectColor(HDC DC, const TRect& Rect, TColor Color) {
  if (DC == nullptr || Rect.IsEmpty()) return;
  FillRectColor(DC, {Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1}, Color);
  FillRectColor(DC, {Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom}, Color);
  FillRectColor(DC, {Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom}, Color);
  FillRectColor(DC, {Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom}, Color);
}

TRect GetClipBox(HDC DC) {
  if (DC == nullptr) return {};
  TRect Box = DC->ClipBox;
  OffsetRect(Box, -DC->Origin.X, -DC->Origin.Y);
  return Box;
}

TSize GetTextExtent(HDC DC, std::u16string_view Text) {
  if (DC == nullptr || !DC->Font) return {};
  return {MeasureTextWidth(*DC->Font, Text), DC->Font->Height()};
}

namespace {

struct PreparedLine {
  String Text;
  int32_t UnderlineIndex = -1;
};

// Removes the '&' prefixes: "&x" underlines x, "&&" is one '&', a final '&' is dropped.
PreparedLine StripPrefixes(std::u16string_view Text, bool HidePrefix) {
  PreparedLine Line;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'&') {
      if (I + 1 < Text.size() && Text[I + 1] == u'&') {
        Line.Text.push_back(u'&');
        ++I;
      } else if (I + 1 < Text.size()) {
        if (!HidePrefix) Line.UnderlineIndex = static_cast<int32_t>(Line.Text.size());
      }
      continue;
    }
    Line.Text.push_back(Text[I]);
  }
  return Line;
}

// The UTF-8 offset at which each UTF-16 unit of Text starts, as StringToUtf8 encodes it (a
// pair is one four-byte sequence, a lone surrogate the three-byte replacement character), and
// the total length last.
std::vector<size_t> Utf8Offsets(std::u16string_view Text) {
  std::vector<size_t> Offsets;
  Offsets.reserve(Text.size() + 1);
  size_t Byte = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    Offsets.push_back(Byte);
    const char16_t C = Text[I];
    const bool Pair = C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
                      Text[I + 1] <= 0xDFFF;
    if (Pair) {
      Offsets.push_back(Byte);  // the low half starts nowhere of its own
      Byte += 4;
      ++I;
    } else {
      Byte += C < 0x80 ? 1 : C < 0x800 ? 2 : 3;
    }
  }
  Offsets.push_back(Byte);
  return Offsets;
}

// The most of one line (or, with DT_WORDBREAK, one paragraph) that is laid out: the first
// 65,536 UTF-16 units, more than the widest surface (32,767 pixels) shows of any text whose
// characters advance. Shaping costs memory in proportion to the text (a 50 MB caption asked
// HarfBuzz for more than a gigabyte), and what lies beyond could never be seen.
constexpr size_t kMaxShapedUnits = 65536;

void CapShapedUnits(PreparedLine& Line) {
  if (Line.Text.size() <= kMaxShapedUnits) return;
  size_t Keep = kMaxShapedUnits;
  const char16_t Last = Line.Text[Keep - 1];
  if (Last >= 0xD800 && Last <= 0xDBFF) --Keep;  // not half a pair
  Line.Text.resize(Keep);
  if (Line.UnderlineIndex >= static_cast<int32_t>(Keep)) Line.UnderlineIndex = -1;
}

// A width in pixels as Pango's units, held within what its int holds.
int PangoWidth(int32_t Pixels) {
  constexpr int32_t kMaxPixels = std::numeric_limits<int>::max() / PANGO_SCALE;
  return std::clamp(Pixels, 0, kMaxPixels) * PANGO_SCALE;
}

// Breaks a line that is wider than Width into lines that fit: between words where it can,
// between characters inside a word that is wider than Width by itself. The spaces at a break
// are dropped, on either side of it. Lines that fit are kept whole.
void AppendWrapped(FontResource& Font, PreparedLine Line, int32_t Width,
                   std::vector<PreparedLine>& Out) {
  if (MeasureTextWidth(Font, Line.Text) <= Width) {
    Out.push_back(std::move(Line));
    return;
  }
  PangoLayout* Layout = CreateTextLayout(Font, Line.Text);
  pango_layout_set_width(Layout, PangoWidth(Width));
  pango_layout_set_wrap(Layout, PANGO_WRAP_WORD_CHAR);
  // The pieces are drawn as they are: no room for a hyphen at a break inside a word.
  PangoAttrList* Attributes = pango_attr_list_copy(pango_layout_get_attributes(Layout));
  if (Attributes == nullptr) Attributes = pango_attr_list_new();
  pango_attr_list_insert(Attributes, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(Layout, Attributes);
  pango_attr_list_unref(Attributes);
  const std::vector<size_t> Offsets = Utf8Offsets(Line.Text);
  const auto UnitAt = [&](size_t Byte) {
    return static_cast<size_t>(std::lower_bound(Offsets.begin(), Offsets.end(), Byte) -
                               Offsets.begin());
  };
  for (GSList* Item = pango_layout_get_lines_readonly(Layout); Item != nullptr; Item = Item->next) {
    const auto* Part = static_cast<const PangoLayoutLine*>(Item->data);
    size_t Start = UnitAt(static_cast<size_t>(Part->start_index));
    size_t End = UnitAt(static_cast<size_t>(Part->start_index) + static_cast<size_t>(Part->length));
    if (Item->next != nullptr)
      while (End > Start && Line.Text[End - 1] == u' ')
        --End;
    if (Start > 0)
      while (Start < End && Line.Text[Start] == u' ')
        ++Start;
    PreparedLine Piece{Line.Text.substr(Start, End - Start), -1};
    if (Line.UnderlineIndex >= static_cast<int32_t>(Start) &&
        Line.UnderlineIndex < static_cast<int32_t>(End))
      Piece.UnderlineIndex = Line.UnderlineIndex - static_cast<int32_t>(Start);
    Out.push_back(std::move(Piece));
  }
  g_object_unref(Layout);
}

std::vector<std::u16string_view> SplitLines(std::u16string_view Text) {
  std::vector<std::u16string_view> Lines;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'\r' || Text[I] == u'\n') {
      Lines.push_back(Text.substr(Start, I - Start));
      if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
      Start = I + 1;
    }
  }
  Lines.push_back(Text.substr(Start));
  return Lines;
}

// The lines of DrawTextW's text as they will show: split at line breaks (unless single-line),
// prefixes taken out, wrapped to Width, and, when wrapped text runs past Height, cut to the
// lines that fit whole (one at least), the last of them ending with an ellipsis.
std::vector<PreparedLine> PrepareLines(FontResource& Font, std::u16string_view Source, UINT Format,
                                       int32_t Width, int32_t Height) {
  std::vector<std::u16string_view> Raw;
  if (Format & DT_SINGLELINE)
    Raw.push_back(Source);
  else
    Raw = SplitLines(Source);

  std::vector<PreparedLine> Prepared;
  Prepared.reserve(Raw.size());
  const bool Wrap = (Format & DT_WORDBREAK) && !(Format & DT_SINGLELINE) && Width > 0;
  for (auto Line : Raw) {
    // Each unit left after the prefixes comes from at most two of the line's.
    Line = Line.substr(0, 2 * kMaxShapedUnits);
    PreparedLine Piece = (Format & DT_NOPREFIX) ? PreparedLine{String(Line), -1}
                                                : StripPrefixes(Line, Format & DT_HIDEPREFIX);
    CapShapedUnits(Piece);
    if (Wrap)
      AppendWrapped(Font, std::move(Piece), Width, Prepared);
    else
      Prepared.push_back(std::move(Piece));
  }

  // The ellipsis of the last whole line is shortened further, when drawn, if it has no room.
  const int32_t LineHeight = Font.Height();
  if (Wrap && (Format & DT_END_ELLIPSIS) && !(Format & DT_CALCRECT) && LineHeight > 0) {
    const size_t Fitting = static_cast<size_t>(std::max(1, Height / LineHeight));
    if (Prepared.size() > Fitting) {
      Prepared.resize(Fitting);
      Prepared.back().Text += u"\u2026";
    }
  }
  return Prepared;
}

// Each line is measured and drawn from one layout, which the font keeps for the next paint;
// a line is laid out only when it is measured or may show, and let go after its use.
struct LaidOutLine {
  LaidOutLine(FontResource& Font, const PreparedLine& Line) {
    TextLayoutFacts Facts;
    Layout = Font.Layouts.Acquire(Font, Line.Text, Line.UnderlineIndex, Facts);
    Width = Facts.Width;
    Baseline = Facts.Baseline;
  }
  ~LaidOutLine() {
    if (Layout != nullptr) g_object_unref(Layout);
  }
  LaidOutLine(const LaidOutLine&) = delete;
  LaidOutLine& operator=(const LaidOutLine&) = delete;

  PangoLayout* Layout = nullptr;
  int32_t Width = 0;
  int Baseline = 0;
};

// DT_CALCRECT: the widest line's width and the lines' height, into Rect.
void MeasureLines(FontResource& Font, const std::vector<PreparedLine>& Prepared,
                  int32_t TotalHeight, TRect& Rect) {
  int32_t MaxWidth = 0;
  for (const PreparedLine& Line : Prepared)
    MaxWidth = std::max(MaxWidth, LaidOutLine(Font, Line).Width);
  Rect.Right = ClampToInt32(int64_t{Rect.Left} + MaxWidth);
  Rect.Bottom = ClampToInt32(int64_t{Rect.Top} + TotalHeight);
}

void DrawLines(HDC DC, FontResource& Font, const std::vector<PreparedLine>& Prepared,
               const TRect& Rect, UINT Format) {
  const int32_t LineHeight = Font.Height();
  // Only what meets the clip is handed to Cairo, whose device coordinates are 24.8 fixed
  // point: a rectangle millions of pixels wide would wrap around.
  const TRect ClipBox = GetClipBox(DC);
  const TRect Visible = (Format & DT_NOCLIP) ? ClipBox : IntersectRects(Rect, ClipBox);
  if (Visible.IsEmpty()) return;

  int64_t Y = Rect.Top;
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER)
      Y = Rect.Top + (int64_t{Rect.Height()} - LineHeight) / 2;
    else if (Format & DT_BOTTOM)
      Y = int64_t{Rect.Bottom} - LineHeight;
  }

  cairo_t* Cr = DC->Cairo();
  cairo_save(Cr);
  if (!(Format & DT_NOCLIP)) {
    cairo_rectangle(Cr, Visible.Left, Visible.Top, Visible.Width(), Visible.Height());
    cairo_clip(Cr);
  }
  // Ink may reach past a line's box (accents, italic overhangs): a line is left out only when
  // its box, grown by a line's height on every side, misses what is visible.
  const int64_t Margin = std::max(LineHeight, 1);
  for (const PreparedLine& Line : Prepared) {
    const int64_t Top = Y;
    Y += LineHeight;
    if (Top - Margin >= Visible.Bottom) break;
    if (Top + LineHeight + Margin <= Visible.Top) continue;
    LaidOutLine Drawn(Font, Line);
    int32_t Width = Drawn.Width;
    int Baseline = Drawn.Baseline;
    if ((Format & DT_END_ELLIPSIS) && Width > Rect.Width()) {
      // The font's layout is shared: the shortened line is a copy.
      PangoLayout* Shortened = pango_layout_copy(Drawn.Layout);
      g_object_unref(Drawn.Layout);
      Drawn.Layout = Shortened;
      pango_layout_set_width(Shortened, PangoWidth(Rect.Width()));
      pango_layout_set_ellipsize(Shortened, PANGO_ELLIPSIZE_END);
      int LayoutHeight = 0;
      pango_layout_get_pixel_size(Shortened, &Width, &LayoutHeight);
      Baseline = pango_layout_get_baseline(Shortened);
    }
    int64_t X = Rect.Left;
    if (Format & DT_CENTER)
      X = Rect.Left + (int64_t{Rect.Width()} - Width) / 2;
    else if (Format & DT_RIGHT)
      X = int64_t{Rect.Right} - Width;
    if (X - Margin >= Visible.Right || X + Width + Margin <= Visible.Left) continue;
    if (DC->BkMode == OPAQUE) {
      SetSourceColor(Cr, DC->BkColor);
      cairo_rectangle(Cr, static_cast<double>(X), static_cast<double>(Top), Width, LineHeight);
      cairo_fill(Cr);
    }
    // The primary font's baseline sits Ascent below the line's top, whatever fallback fonts
    // the line also uses, so that mixed scripts share one baseline and one line height.
    SetSourceColor(Cr, DC->TextColor);
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_move_to(Cr, static_cast<double>(X),
                  static_cast<double>(Top) + Font.Ascent - Baseline / double(PANGO_SCALE));
    pango_cairo_show_layout(Cr, Drawn.Layout);
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
    cairo_new_path(Cr);
  }
  cairo_restore(Cr);
}

}  // namespace

int32_t DrawTextW(HDC DC, const Char* Text, int32_t Length, TRect& Rect, UINT Format) {
  if (DC == nullptr || Text == nullptr) return 0;
  if (!DC->Font) DC->Font = AcquireFont(u"Tahoma", -11, {});
  FontResource& Font = *DC->Font;
  const std::u16string_view Source = Length < 0
                                         ? std::u16string_view(Text)
                                         : std::u16string_view(Text, static_cast<size_t>(Length));
  const std::vector<PreparedLine> Prepared =
      PrepareLines(Font, Source, Format, Rect.Width(), Rect.Height());
  const int32_t TotalHeight =
      ClampToInt32(int64_t{Font.Height()} * static_cast<int64_t>(Prepared.size()));
  if (Format & DT_CALCRECT)
    MeasureLines(Font, Prepared, TotalHeight, Rect);
  else
    DrawLines(DC, Font, Prepared, Rect, Format);
  return TotalHeight;
}

int32_t CountUnknownGlyphs(const TFont* Font, const String& Text) {
  auto Resource = Font->Resource();
  PangoLayout* Layout = CreateTextLayout(*Resource, Text);
  const int Unknown = pango_layout_get_unknown_glyphs_count(Layout);
  g_object_unref(Layout);
  return Unknown;
}

// The source rectangle becomes a surface whose key-coloured pixels are fully transparent,
// then is painted scaled with nearest-neighbour sampling, as a stretching blit does.
bool TransparentBlt(HDC Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, HDC Source,
                    int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight,
                    TColor Transparent) {
  if (Dest == nullptr || Source == nullptr || Width <= 0 || Height <= 0 || SourceWidth <= 0 ||
      SourceHeight <= 0)
    return false;
  cairo_surface_t* From = Source->Surface;
  cairo_surface_flush(From);
  const int32_t FromWidth = cairo_image_surface_get_width(From);
  const int32_t FromHeight = cairo_image_surface_get_height(From);
  const int32_t FromStride = cairo_image_surface_get_stride(From);
  const unsigned char* FromData = cairo_image_surface_get_data(From);
  const TColor Key = ColorToRGB(Transparent);
  const uint32_t KeyPixel = ((Key & 0xFF) << 16) | (Key & 0xFF00) | ((Key >> 16) & 0xFF);
  cairo_surface_t* Keyed =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SourceWidth, SourceHeight);
  if (cairo_surface_status(Keyed) != CAIRO_STATUS_SUCCESS) {  // too large a source rectangle
    cairo_surface_destroy(Keyed);
    return false;
  }
  cairo_surface_flush(Keyed);
  unsigned char* KeyedData = cairo_image_surface_get_data(Keyed);
  const int32_t KeyedStride = cairo_image_surface_get_stride(Keyed);
  for (int32_t Row = 0; Row < SourceHeight; ++Row) {
    auto* Out = reinterpret_cast<uint32_t*>(KeyedData + static_cast<ptrdiff_t>(Row) * KeyedStride);
    const int32_t SY = SourceY + Row + Source->Origin.Y;
    for (int32_t Column = 0; Column < SourceWidth; ++Column) {
      const int32_t SX = SourceX + Column + Source->Origin.X;
      uint32_t Pixel = 0;  // outside the source: nothing to copy
      if (SX >= 0 && SY >= 0 && SX < FromWidth && SY < FromHeight) {
        const uint32_t Value = reinterpret_cast<const uint32_t*>(
                                   FromData + static_cast<ptrdiff_t>(SY) * FromStride)[SX] &
                               0xFFFFFF;
        if (Value != KeyPixel) Pixel = 0xFF000000u | Value;
      }
      Out[Column] = Pixel;
    }
  }
  cairo_surface_mark_dirty(Keyed);
  cairo_t* Cr = Dest->Cairo();
  cairo_save(Cr);
  cairo_rectangle(Cr, X, Y, Width, Height);
  cairo_clip(Cr);
  cairo_translate(Cr, X, Y);
  cairo_scale(Cr, Width / double(SourceWidth), Height / double(SourceHeight));
  cairo_set_source_surface(Cr, Keyed, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(Cr), CAIRO_FILTER_NEAREST);
  cairo_paint(Cr);
  cairo_restore(Cr);
  cairo_surface_destroy(Keyed);
  return true;
}
