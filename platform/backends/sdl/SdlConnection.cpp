/*
 * Looks up the X11 side of SDL's windows and events, giving a neutral value (-1, null, 0 or empty)
 * when SDL runs on another window system or was built without X11. The window lookups ask SDL
 * afresh on each call and keep nothing; the connection stays SDL's to close.
 */
#include "platform/backends/sdl/SdlConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/backends/sdl/XKeyReader.h"
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
Display* X11DisplayOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  // SDL reads this version to learn which layout of the struct the caller has, so it must be set
  // before the call.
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
  // QueuedAlready only counts, without flushing or reading; Connection must not be null here.
  return XEventsQueued(static_cast<Display*>(Connection), QueuedAlready) > 0;
#else
  (void)Connection;
  return false;
#endif
}

SdlRawKey SdlRawKeyOf(const SDL_Event& Event) {
  SdlRawKey Key;
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL delivers these events only once SDL_EventState has enabled them.
  if (Event.type != SDL_SYSWMEVENT) return Key;
  SDL_SysWMmsg* Message = Event.syswm.msg;
  if (Message == nullptr || Message->subsystem != SDL_SYSWM_X11) return Key;
  // The message belongs to SDL, so Key takes copies.
  const XEvent& Raw = Message->msg.x11.event;
  if (Raw.type != KeyPress && Raw.type != KeyRelease) return Key;
  Key.IsKey = true;
  Key.Press = Raw.type == KeyPress;
  Key.Keycode = Raw.xkey.keycode;
  if (Key.Press) Key.Character = KeyPressCharacter(Raw);
#else
  (void)Event;
#endif
  return Key;
}

unsigned long SdlXWindowOf(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (SDL_GetWindowWMInfo(Window, &Info) && Info.subsystem == SDL_SYSWM_X11)
    return Info.info.x11.window;
#else
  (void)Window;
#endif
  return 0;
}

std::string SdlDisplayName(SDL_Window* Window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // The string is Xlib's own; the return copies it.
  if (Display* Connection = X11DisplayOf(Window)) return DisplayString(Connection);
#else
  (void)Window;
#endif
  return {};
}
