#include "platform/backends/sdl/XWindowPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <bit>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

std::unique_ptr<XWindowPresenter> XWindowPresenter::For(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL reports RGB888 for a visual of 32 bits per pixel with red, green and blue
  // in the low three bytes: the layout of Cairo's RGB24 images.
  if (SDL_GetWindowPixelFormat(Window) != SDL_PIXELFORMAT_RGB888) return nullptr;
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) return nullptr;
  XWindowAttributes Attributes{};
  // The pixels go to the window as they are, as SDL's own surface sends them: only their
  // layout matters (a DirectColor visual, Xvfb's default, maps them through its colormap).
  if (XGetWindowAttributes(Info.info.x11.display, Info.info.x11.window, &Attributes) == 0 ||
      Attributes.visual == nullptr || Attributes.visual->red_mask != 0xFF0000 ||
      Attributes.visual->green_mask != 0xFF00 || Attributes.visual->blue_mask != 0xFF)
    return nullptr;
  std::unique_ptr<XWindowPresenter> Presenter(
      new XWindowPresenter(Info.info.x11.display, Info.info.x11.window, Attributes.depth));
  if (Presenter->FContext == nullptr) return nullptr;
  return Presenter;
#else
  (void)Window;
  return nullptr;
#endif
}

XWindowPresenter::XWindowPresenter(void* Connection, unsigned long Window, int Depth)
    : FConnection(Connection), FWindow(Window), FDepth(Depth) {
#if defined(SDL_VIDEO_DRIVER_X11)
  FContext = XCreateGC(static_cast<Display*>(FConnection), FWindow, 0, nullptr);
#endif
}

XWindowPresenter::~XWindowPresenter() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (FContext != nullptr) XFreeGC(static_cast<Display*>(FConnection), static_cast<GC>(FContext));
#endif
}

void XWindowPresenter::Present(cairo_surface_t* BackBuffer, const std::vector<TRect>& Rects) {
#if defined(SDL_VIDEO_DRIVER_X11)
  auto* Connection = static_cast<Display*>(FConnection);
  // An image header over the back buffer's own pixels; Xlib converts them only when the
  // server's pixel layout differs (another byte order, say).
  XImage Image{};
  Image.width = cairo_image_surface_get_width(BackBuffer);
  Image.height = cairo_image_surface_get_height(BackBuffer);
  Image.format = ZPixmap;
  Image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(BackBuffer));
  Image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  Image.bitmap_unit = 32;
  Image.bitmap_bit_order = Image.byte_order;
  Image.bitmap_pad = 32;
  Image.depth = FDepth;
  Image.bytes_per_line = cairo_image_surface_get_stride(BackBuffer);
  Image.bits_per_pixel = 32;
  Image.red_mask = 0xFF0000;
  Image.green_mask = 0xFF00;
  Image.blue_mask = 0xFF;
  if (Image.data == nullptr || XInitImage(&Image) == 0) return;
  const TRect Bounds{0, 0, Image.width, Image.height};
  for (const TRect& Rect : Rects) {
    const TRect Part = IntersectRects(Rect, Bounds);
    if (Part.IsEmpty()) continue;
    XPutImage(Connection, FWindow, static_cast<GC>(FContext), &Image, Part.Left, Part.Top,
              Part.Left, Part.Top, static_cast<unsigned>(Part.Width()),
              static_cast<unsigned>(Part.Height()));
  }
  // Sent now: nothing else would write the connection before the loop sleeps.
  XFlush(Connection);
#else
  (void)BackBuffer;
  (void)Rects;
#endif
}
