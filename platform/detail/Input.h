#pragma once
// Raw input from a backend, translated into the platform's messages in the order the desktop
// delivers them. Each call queues the work, in order with posted messages.

#include "platform/Controls.h"

namespace Input {
// Client coordinates of Window.
void MouseMove(HWND Window, TPoint Client);
// Clicks: the press's place in a series of quick presses (2 for a double click), as the window
// system counts them.
void MouseButton(HWND Window, TPoint Client, TMouseButton Button, bool Down, int32_t Clicks = 1);
// Delta in 120ths of a notch, positive away from the user.
void MouseWheel(HWND Window, TPoint Client, int32_t Delta);
void MouseLeave(HWND Window);
// A key of the focused window. Repeat marks an auto-repeated press.
void Key(Word VirtualKey, uint32_t ScanCode, bool Extended, bool Down, bool Repeat);
// Text typed or composed, to the focused window: one WM_CHAR per UTF-16 code unit.
void Text(const String& Text);
void WindowFocus(HWND Window, bool Gained);
void WindowClose(HWND Window);
void WindowExposed(HWND Window);
// The key-state table: true while the key is down.
bool IsKeyDown(Word VirtualKey);
bool IsKeyToggled(Word VirtualKey);
void ResetKeyStates();
}  // namespace Input
