/*
 * A window's pixels live in a Cairo image, beside a region of what must be repainted. Resize makes
 * the image and Invalidate adds to the region; BeginPaint takes the region and gives a context
 * clipped to it, and Present then hands the painted rectangles to the backend. Without an image,
 * before the first Resize or after one that failed, the drawing and reading methods do nothing or
 * return an empty value.
 */
#include "platform/detail/WindowSurface.h"

#include <algorithm>

#include "platform/detail/Backend.h"
#include "platform/detail/DeviceContext.h"

WindowSurface::WindowSurface() = default;

WindowSurface::~WindowSurface() {
  if (FBackBuffer != nullptr) cairo_surface_destroy(FBackBuffer);
  cairo_region_destroy(FInvalid);
}

TRect WindowSurface::ClientRect() const {
  if (FBackBuffer == nullptr) return {};
  return {0, 0, cairo_image_surface_get_width(FBackBuffer),
          cairo_image_surface_get_height(FBackBuffer)};
}

TSize WindowSurface::FittingSize(int32_t Width, int32_t Height) {
  // Cairo's image surfaces are at most 32,767 pixels a side; no screen shows more of a window.
  constexpr int32_t kMaxSide = 32767;
  // The lower bound of 1 gives even a minimised or empty window a valid image.
  Width = std::clamp(Width, 1, kMaxSide);
  Height = std::clamp(Height, 1, kMaxSide);
  // The width is kept and the height gives way; the division rounds down, so the product stays
  // within the limit.
  if (int64_t{Width} * Height > kMaxPixels) Height = static_cast<int32_t>(kMaxPixels / Width);
  return {Width, Height};
}

void WindowSurface::Resize(int32_t ClientWidth, int32_t ClientHeight) {
  const auto [Width, Height] = FittingSize(ClientWidth, ClientHeight);
  // An unchanged size keeps the pixels and the invalid region, so nothing is repainted for it.
  if (FBackBuffer != nullptr && cairo_image_surface_get_width(FBackBuffer) == Width &&
      cairo_image_surface_get_height(FBackBuffer) == Height)
    return;
  if (FBackBuffer != nullptr) cairo_surface_destroy(FBackBuffer);
  FBackBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
  // Cairo reports failure through the status of a surface object, not a null pointer, and that
  // object must be destroyed as well.
  if (cairo_surface_status(FBackBuffer) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(FBackBuffer);
    FBackBuffer = nullptr;
    return;
  }
  // The new image holds nothing of the old picture, so all of it has to be painted.
  const cairo_rectangle_int_t All{0, 0, Width, Height};
  cairo_region_union_rectangle(FInvalid, &All);
}

void WindowSurface::Invalidate(const TRect* Rect) {
  if (FBackBuffer == nullptr) return;
  // Clipping to the client area keeps a rectangle that lies wholly outside from causing a paint.
  const TRect Area = Rect != nullptr ? IntersectRects(*Rect, ClientRect()) : ClientRect();
  if (Area.IsEmpty()) return;
  const cairo_rectangle_int_t Part = RegionRect(Area);
  cairo_region_union_rectangle(FInvalid, &Part);
}

HDC WindowSurface::BeginPaint(std::vector<TRect>& Rects) {
  if (FBackBuffer == nullptr) return nullptr;
  cairo_region_t* Region = FInvalid;
  // The fresh region is in place before any painting, so an Invalidate made by a paint handler is
  // kept for the next paint instead of being lost with this one.
  FInvalid = cairo_region_create();
  HDC DC = CreateDeviceContext(FBackBuffer, {0, 0}, Region);
  Rects = RegionRects(Region);
  cairo_region_destroy(Region);
  return DC;
}

void WindowSurface::Present(Backend* Native, HWND Window, std::vector<TRect> Rects) {
  if (FBackBuffer == nullptr) return;
  // Cairo may still hold back drawing; the flush completes it before the pixels are read directly.
  cairo_surface_flush(FBackBuffer);
  if (Native != nullptr) Native->Present(Window, FBackBuffer, Rects);
  FLastPresented = std::move(Rects);
}

void WindowSurface::PresentValid(Backend& Native, HWND Window) {
  if (FBackBuffer == nullptr) return;
  const cairo_rectangle_int_t All = RegionRect(ClientRect());
  cairo_region_t* Valid = cairo_region_create_rectangle(&All);
  // Pixels still waiting for a paint are left out, and the invalid region itself is unchanged.
  // With a client area of 100 by 80 whose top 20 rows are invalid, rows 20 to 79 are shown.
  cairo_region_subtract(Valid, FInvalid);
  const std::vector<TRect> Rects = RegionRects(Valid);
  cairo_region_destroy(Valid);
  if (!Rects.empty()) Native.Present(Window, FBackBuffer, Rects);
}

// Gives a context for drawing outside a paint cycle, with its origin at the control's corner and
// its clip at the control's bounds. The invalid region plays no part, and nothing is presented
// here.
HDC WindowSurface::ControlContext(const TRect& ControlBounds) {
  if (FBackBuffer == nullptr) return nullptr;
  const cairo_rectangle_int_t Area = RegionRect(ControlBounds);
  cairo_region_t* Clip = cairo_region_create_rectangle(&Area);
  HDC DC = CreateDeviceContext(FBackBuffer, {ControlBounds.Left, ControlBounds.Top}, Clip);
  cairo_region_destroy(Clip);
  return DC;
}

bool WindowSurface::SavePng(const std::string& Path) const {
  if (FBackBuffer == nullptr) return false;
  cairo_surface_flush(FBackBuffer);
  return cairo_surface_write_to_png(FBackBuffer, Path.c_str()) == CAIRO_STATUS_SUCCESS;
}

TColor WindowSurface::Pixel(int32_t X, int32_t Y) const {
  if (FBackBuffer == nullptr || !PtInRect(ClientRect(), {X, Y})) return clNone;
  cairo_surface_flush(FBackBuffer);
  // The stride counts bytes and may exceed four times the width, so the row is found in bytes
  // before the cast to pixels.
  const auto* Row = cairo_image_surface_get_data(FBackBuffer) +
                    static_cast<ptrdiff_t>(Y) * cairo_image_surface_get_stride(FBackBuffer);
  // An RGB24 pixel is a 32-bit number with red in bits 16 to 23: 0x00FF8000 gives red 255, green
  // 128, blue 0.
  const uint32_t Value = reinterpret_cast<const uint32_t*>(Row)[X];
  return RGB((Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF);
}
