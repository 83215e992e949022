#include "tests/e2e/SdlBadRequest.h"

#include <SDL.h>
#include <SDL_syswm.h>

bool MakeBadRequestOnSdlConnection() {
  // The platform does not hand out its SDL windows: look for one among SDL's.
  for (Uint32 Id = 0; Id < 64; ++Id) {
    SDL_Window* Window = SDL_GetWindowFromID(Id);
    if (Window == nullptr) continue;
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) continue;
    XMapWindow(Info.info.x11.display, 0x1FFFFFFF);
    XSync(Info.info.x11.display, False);
    return true;
  }
  return false;
}
