#pragma once
// The window-system connection behind SDL's windows, kept apart because its headers (X11's)
// define macros that clash with ordinary names.

#include <string>

struct SDL_Window;

// The descriptor of the X11 connection of Window, so that the message loop can sleep in
// poll() until the server sends something; -1 on other window systems.
int SdlConnectionDescriptor(SDL_Window* Window);
// The name of the X server that Window is on (":0", say); empty on other window systems.
std::string SdlDisplayName(SDL_Window* Window);
