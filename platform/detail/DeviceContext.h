#pragma once
// The drawing state behind an HDC: a Cairo surface, an origin, a clip, the selected font and
// colours and the pen position.

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/Gdi.h"

struct FontResource;

struct DeviceContext {
  cairo_surface_t* Surface = nullptr;  // referenced for the life of the context
  // The Cairo context, made by Cairo() at the first drawing that needs one: most of a
  // control's paint is fills and copies written into the pixels, which need none.
  cairo_t* Cr = nullptr;
  bool ClipsCairo = false;               // made with a clip, which the Cairo context takes
  bool CairoClipPending = false;         // Cr made by CairoWithin, its clip not yet applied
  TPoint Origin;                         // device position of logical (0, 0)
  TRect ClipBox;                         // device coordinates
  cairo_region_t* ClipRegion = nullptr;  // device coordinates; owned
  std::shared_ptr<FontResource> Font;
  TColor TextColor = clBlack;
  TColor BkColor = clWhite;
  int BkMode = OPAQUE;
  TColor BrushColor = clWhite;
  bool BrushClear = false;
  TColor PenColor = clBlack;
  int32_t PenWidth = 1;
  bool PenClear = false;
  TPoint PenPos;

  // Cr, made at the first call: translated by Origin and clipped to ClipRegion.
  cairo_t* Cairo();
  // Cr for a drawing whose every pixel lies inside Box (logical coordinates). Made at this
  // call and Box inside ClipRegion, it is left unclipped until a drawing that may reach
  // further asks for it (Cairo()): the clip would change no pixel of this one, and building it
  // costs a path and a clip per context.
  cairo_t* CairoWithin(const TRect& Box);
};

// A context over Surface with its logical origin at Origin (device coordinates) and clipped to
// Clip (device coordinates; null for the whole surface).
HDC CreateDeviceContext(cairo_surface_t* Surface, TPoint Origin, const cairo_region_t* Clip);
// A context for a child drawn inside Parent's paint: its origin at ChildBounds (Parent's
// logical coordinates), clipped to Parent's clip and those bounds. Null when nothing of the
// child lies inside Parent's clip.
HDC CreateChildDeviceContext(HDC Parent, const TRect& ChildBounds);
void DeleteDeviceContext(HDC DC);

// The rectangles that make up a region.
std::vector<TRect> RegionRects(const cairo_region_t* Region);
// Rect as a region's rectangle. One whose right or bottom edge lies before its left or top
// (a control of negative width or height) is empty: the region code rejects negative sizes.
cairo_rectangle_int_t RegionRect(const TRect& Rect);

// Sets the source colour of a Cairo context from a TColor.
void SetSourceColor(cairo_t* Cr, TColor Color);
