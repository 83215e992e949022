#pragma once
// Shows a window's back buffer on X11 straight from the back buffer's pixels.
//
// SDL's window surface is a second copy of the frame in shared memory, and SDL waits for the
// server after every update (the server must have read the shared pixels before they change
// again): a copy and a round trip per frame. PutImage requests carry the dirty rectangles'
// pixels in the request itself, which Xlib has handed to the connection before the call
// returns, so the back buffer may change at once and a frame costs one write, with no wait.
// Requests on one connection are handled in order, so frames still reach the window whole and
// in the order they were presented.

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/Graphics.h"

struct SDL_Window;

class XWindowPresenter {
 public:
  // Null when Window is not on X11, or its pixels are not 32-bit xRGB, the back buffer's format
  // (SDL's window surface then presents).
  static std::unique_ptr<XWindowPresenter> For(SDL_Window* Window);
  ~XWindowPresenter();
  XWindowPresenter(const XWindowPresenter&) = delete;
  XWindowPresenter& operator=(const XWindowPresenter&) = delete;

  // Copies the rectangles of BackBuffer (flushed by the caller) to the same place in the window.
  void Present(cairo_surface_t* BackBuffer, const std::vector<TRect>& Rects);

 private:
  XWindowPresenter(void* Connection, unsigned long Window, int Depth);

  void* FConnection;  // Xlib's Display, SDL's connection
  unsigned long FWindow;
  void* FContext = nullptr;  // a GC of the window's depth
  int FDepth;
};
