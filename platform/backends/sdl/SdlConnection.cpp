/*
 * Reaches through SDL to the Xlib connection under a window and to raw X key events. X11DisplayOf
 * does the lookup for the descriptor, the connection and the display name. Builds without SDL's
 * X11 driver return the same "none" values as other window systems.
 */
#include "platform/backends/sdl/SdlConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
Display* X11DisplayOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  // SDL checks this version before filling Info, so it must be set first.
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

void* SdlConnectionOf(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return X11DisplayOf(Window);
#else
  (void)Window;
  return nullptr;
#endif
}

bool SdlEventsAlreadyRead(void* Connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Xlib dereferences Connection, so it must not be null here.
  return XEventsQueued(static_cast<Display*>(Connection), QueuedAlready) > 0;
#else
  (void)Connection;
  return false;
#endif
}

// Latin-1 keysyms are their code points and Unicode keysyms carry theirs; control characters
// and keys that type nothing give 0.
char32_t SdlKeyPressCharacter(const SDL_Event& Event, bool& IsKeyPress) {
  IsKeyPress = false;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Event.type != SDL_SYSWMEVENT) return 0;
  SDL_SysWMmsg* Message = Event.syswm.msg;
  if (Message == nullptr || Message->subsystem != SDL_SYSWM_X11) return 0;
  XEvent Raw = Message->msg.x11.event;
  if (Raw.type != KeyPress) return 0;
  // Set before the character is known, so a press that types nothing still counts as one.
  IsKeyPress = true;
  KeySym Sym = 0;
  char Ignored[8];
  XLookupString(&Raw.xkey, Ignored, sizeof Ignored, &Sym, nullptr);
  char32_t C = 0;
  // 0xE9 gives U+00E9, and 0x010020AC gives U+20AC. Return, 0xFF0D, fits neither form and leaves
  // 0.
  if ((Sym >= 0x20 && Sym <= 0x7E) || (Sym >= 0xA0 && Sym <= 0xFF))
    C = static_cast<char32_t>(Sym);
  else if ((Sym & 0xFF000000) == 0x01000000)
    C = static_cast<char32_t>(Sym & 0x00FFFFFF);
  // Unicode keysyms can also carry control codes: 0x0100000A yields 0x0A, which becomes 0 here.
  return C >= 0x20 && C != 0x7F && C <= 0x10FFFF ? C : 0;
#else
  (void)Event;
  return 0;
#endif
}

std::string SdlDisplayName(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Display* Connection = X11DisplayOf(Window)) return DisplayString(Connection);
#else
  (void)Window;
#endif
  return {};
}
