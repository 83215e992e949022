#pragma once
// Raw input from a backend, translated into the platform's messages in the order the desktop
// delivers them. Each call queues the work, in order with posted messages.

#include <functional>

#include "platform/Messages.h"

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
// The input method's composition as it now stands, to the focused window: Composed is the
// whole composed text and Cursor the composition's cursor within it. Non-empty text starts a
// composition (WM_IME_STARTCOMPOSITION) if none is under way and updates it
// (WM_IME_COMPOSITION); empty text ends it (WM_IME_ENDCOMPOSITION). Text that arrives while a
// composition is under way (the commit) ends it first.
void Composition(const String& Composed, int32_t Cursor);
// True while a composition is under way in the focused window.
bool IsComposing();
// The program's side: the input method off or on, and a composition dropped without a message.
void SetInputMethodOpen(bool Open);
bool IsInputMethodOpen();
void CancelComposition(HWND Window);
// No composition and the input method on, as the platform starts.
void ResetInputMethodState();
void WindowFocus(HWND Window, bool Gained);
void WindowClose(HWND Window);
void WindowExposed(HWND Window);
// The desktop asks the program to end: the quit handler runs in its turn with the input.
void Quit();
// The application installs what ending means, so the window system quits without knowing it.
void SetQuitHandler(std::function<void()> Handler);
// The key-state table: true while the key is down.
bool IsKeyDown(Word VirtualKey);
bool IsKeyToggled(Word VirtualKey);
void ResetKeyStates();
}  // namespace Input
