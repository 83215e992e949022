// BitBlt: pixels copied between (or within) 32-bit images as they are, row by row, without
// Cairo's pattern and compositing machinery: a kept picture put back into the back buffer, or
// moved inside itself, costs little more than the memory it moves.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Gdi.h"
#include "platform/detail/DeviceContext.h"

namespace {

bool IsThirtyTwoBitImage(cairo_surface_t* Surface) {
  if (cairo_surface_get_type(Surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t Format = cairo_image_surface_get_format(Surface);
  return Format == CAIRO_FORMAT_RGB24 || Format == CAIRO_FORMAT_ARGB32;
}

TRect SurfaceArea(cairo_surface_t* Surface) {
  return {0, 0, cairo_image_surface_get_width(Surface), cairo_image_surface_get_height(Surface)};
}

// The rectangle's edges clamped to what int32_t holds: logical coordinates plus an origin may
// leave it, and everything outside a surface is cut off anyway.
TRect DeviceRect(int64_t Left, int64_t Top, int64_t Width, int64_t Height) {
  const auto Clamp = [](int64_t V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
  };
  return {Clamp(Left), Clamp(Top), Clamp(Left + Width), Clamp(Top + Height)};
}

}  // namespace

bool BitBlt(HDC Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, HDC Source,
            int32_t SourceX, int32_t SourceY, DWORD Rop) {
  if (Dest == nullptr || Source == nullptr || Width <= 0 || Height <= 0 || Rop != SRCCOPY)
    return false;
  cairo_surface_t* To = Dest->Surface;
  cairo_surface_t* From = Source->Surface;
  if (!IsThirtyTwoBitImage(To) || !IsThirtyTwoBitImage(From) ||
      cairo_image_surface_get_format(To) != cairo_image_surface_get_format(From))
    return false;
  cairo_surface_flush(From);
  if (To != From) cairo_surface_flush(To);
  const unsigned char* FromData = cairo_image_surface_get_data(From);
  unsigned char* ToData = cairo_image_surface_get_data(To);
  if (FromData == nullptr || ToData == nullptr) return false;
  const int FromStride = cairo_image_surface_get_stride(From);
  const int ToStride = cairo_image_surface_get_stride(To);

  // Device coordinates: the source rectangle cut to its surface, and where it lands.
  const int64_t SourceLeft = int64_t{SourceX} + Source->Origin.X;
  const int64_t SourceTop = int64_t{SourceY} + Source->Origin.Y;
  const TRect Read =
      IntersectRects(DeviceRect(SourceLeft, SourceTop, Width, Height), SurfaceArea(From));
  if (Read.IsEmpty()) return true;
  const int64_t DX = int64_t{X} + Dest->Origin.X - SourceLeft;
  const int64_t DY = int64_t{Y} + Dest->Origin.Y - SourceTop;
  const TRect Landing = IntersectRects(
      DeviceRect(Read.Left + DX, Read.Top + DY, Read.Width(), Read.Height()), SurfaceArea(To));
  if (Landing.IsEmpty()) return true;
  const std::vector<TRect> Parts = RegionRects(Dest->ClipRegion);

  // Within one surface, parts of the clip copied one after another could read what an earlier
  // part wrote: then the rows are read into a copy first. One part alone is exact with memmove
  // and rows taken in the direction of the move.
  std::vector<uint32_t> Copy;
  const unsigned char* Rows = FromData;
  int RowsStride = FromStride;
  TPoint RowsOrigin{0, 0};  // the device position of Rows' first pixel
  if (To == From && Parts.size() > 1) {
    const TRect Needed =
        DeviceRect(Landing.Left - DX, Landing.Top - DY, Landing.Width(), Landing.Height());
    Copy.resize(static_cast<size_t>(Needed.Width()) * static_cast<size_t>(Needed.Height()));
    for (int32_t Row = 0; Row < Needed.Height(); ++Row)
      std::memcpy(&Copy[static_cast<size_t>(Row) * static_cast<size_t>(Needed.Width())],
                  FromData + static_cast<ptrdiff_t>(Needed.Top + Row) * FromStride +
                      static_cast<ptrdiff_t>(Needed.Left) * 4,
                  static_cast<size_t>(Needed.Width()) * 4);
    Rows = reinterpret_cast<const unsigned char*>(Copy.data());
    RowsStride = Needed.Width() * 4;
    RowsOrigin = {Needed.Left, Needed.Top};
  }

  for (const TRect& Clip : Parts) {
    const TRect Area = IntersectRects(Landing, Clip);
    if (Area.IsEmpty()) continue;
    const size_t Bytes = static_cast<size_t>(Area.Width()) * 4;
    const auto CopyRow = [&](int32_t Y) {
      const auto SourceRow = static_cast<ptrdiff_t>(Y - DY - RowsOrigin.Y);
      const auto SourceColumn = static_cast<ptrdiff_t>(Area.Left - DX - RowsOrigin.X);
      std::memmove(
          ToData + static_cast<ptrdiff_t>(Y) * ToStride + static_cast<ptrdiff_t>(Area.Left) * 4,
          Rows + SourceRow * RowsStride + SourceColumn * 4, Bytes);
    };
    if (DY > 0 && Copy.empty()) {
      for (int32_t Y = Area.Bottom - 1; Y >= Area.Top; --Y)
        CopyRow(Y);
    } else {
      for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y)
        CopyRow(Y);
    }
  }
  cairo_surface_mark_dirty_rectangle(To, Landing.Left, Landing.Top, Landing.Width(),
                                     Landing.Height());
  return true;
}
