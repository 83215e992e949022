#pragma once
// The window-system connection behind SDL's windows, kept apart because its headers (X11's)
// define macros that clash with ordinary names.

#include <string>

struct SDL_Window;
union SDL_Event;

// The descriptor of the X11 connection of Window, so that the message loop can sleep in
// poll() until the server sends something; -1 on other window systems.
int SdlConnectionDescriptor(SDL_Window* Window);
// The X11 connection of Window, for SdlEventsAlreadyRead; null on other window systems.
void* SdlConnectionOf(SDL_Window* Window);
// Whether Xlib keeps events in its queue that it has already read from Connection (while it
// waited for a reply, say), which the descriptor will not signal. Reads nothing from the
// connection.
bool SdlEventsAlreadyRead(void* Connection);

// An X key event that SDL passed on as a window-system event.
struct SdlRawKey {
  bool IsKey = false;  // false for any other event
  bool Press = false;
  unsigned Keycode = 0;  // 0 for what the input method composed
  // What a press types with the keyboard's layout and modifiers (0 when none). The backend
  // reads text this way while SDL's text input, and with it the input method, is off.
  char32_t Character = 0;
};
SdlRawKey SdlRawKeyOf(const SDL_Event& Event);
// The X11 window behind Window; 0 on other window systems.
unsigned long SdlXWindowOf(SDL_Window* Window);
// The name of the X server that Window is on (":0", say); empty on other window systems.
std::string SdlDisplayName(SDL_Window* Window);
