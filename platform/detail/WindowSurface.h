#pragma once
// A window's pixels: the back buffer that painting draws into, the region still to be
// painted, and the rectangles the last paint presented. Nothing else touches them: painting,
// presenting, exposure and pictures of a window all go through this class.

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/Gdi.h"

class Backend;

class WindowSurface {
 public:
  WindowSurface();
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // The size a window of the given client size gets, on screen and in its back buffer: at
  // least 1 and at most 32,767 pixels a side (Cairo's limit), and at most kMaxPixels, reached
  // by keeping the rows at the top. The form keeps the size it was given.
  static TSize FittingSize(int32_t Width, int32_t Height);
  // 8,192 x 8,192, a 256 MiB back buffer: more than the largest screens show, where a form of
  // 32,767 x 32,767 would ask for 4 GiB the moment it shows.
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  // Gives the back buffer the fitting size for the client size and marks it all invalid. Out
  // of memory the window goes without a back buffer, which painting allows for.
  void Resize(int32_t Width, int32_t Height);
  bool HasPixels() const { return FBackBuffer != nullptr; }

  // Adds a rectangle of the client area (all of it when Rect is null) to the invalid region.
  void Invalidate(const TRect* Rect);
  bool NeedsPaint() const { return !cairo_region_is_empty(FInvalid); }

  // Takes the invalid region for a paint: a device context clipped to it (null without a back
  // buffer) and its rectangles. The context holds its own reference to the pixels, so a paint
  // that closes the window still draws safely; delete it with DeleteDeviceContext.
  HDC BeginPaint(std::vector<TRect>& Rects);
  // Shows the painted rectangles on screen (a native window's) and remembers them.
  void Present(Backend* Native, HWND Window, std::vector<TRect> Rects);
  // Shows again what is already painted, after the desktop uncovered the window. The invalid
  // part waits for its paint: presenting it now would show pixels never painted.
  void PresentValid(Backend& Native, HWND Window);

  // A context that draws a control outside a paint: origin at the control's position and
  // clipped to its bounds (client coordinates). Null without a back buffer.
  HDC ControlContext(const TRect& ControlBounds);

  // The pixels as last painted.
  bool SavePng(const std::string& Path) const;
  // clNone outside the back buffer or without one.
  TColor Pixel(int32_t X, int32_t Y) const;
  const std::vector<TRect>& LastPresented() const { return FLastPresented; }

 private:
  TRect ClientRect() const;

  cairo_surface_t* FBackBuffer = nullptr;
  cairo_region_t* FInvalid = cairo_region_create();
  std::vector<TRect> FLastPresented;
};
