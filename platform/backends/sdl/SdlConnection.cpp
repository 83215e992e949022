#include "platform/backends/sdl/SdlConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
Display* X11DisplayOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (SDL_GetWindowWMInfo(Window, &Info) && Info.subsystem == SDL_SYSWM_X11)
    return Info.info.x11.display;
  return nullptr;
}
#endif
}  // namespace

int SdlConnectionDescriptor(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Display* Connection = X11DisplayOf(Window)) return ConnectionNumber(Connection);
#else
  (void)Window;
#endif
  return -1;
}

std::string SdlDisplayName(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Display* Connection = X11DisplayOf(Window)) return DisplayString(Connection);
#else
  (void)Window;
#endif
  return {};
}
