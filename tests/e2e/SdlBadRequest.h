#pragma once
// Kept apart from the platform's headers, whose names X11's macros would replace.

// Maps a window that no client has on the X connection of SDL's windows and waits for the
// server's answer, a BadWindow error. False when SDL has no window on an X server.
bool MakeBadRequestOnSdlConnection();
