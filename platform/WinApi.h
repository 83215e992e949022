#pragma once
// Free functions in the manner of the desktop's window interface: posting, hidden windows,
// invalidation, the cursor and the key state. Rectangle arithmetic lives in System.h.

#include "platform/Messages.h"

// Queues a message for the window's thread. Callable from any thread. Never merges messages
// and keeps FIFO order. Returns false, and changes nothing, when the window does not exist or
// the queue already holds 10,000 posted messages.
bool PostMessageW(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// Queues a message as PostMessageW does, in the same order and under the same limit, but does
// not wake a message loop that waits: the loop delivers it when it next wakes for anything
// else (input, a post, its time-out). For a message that has nothing to do yet and is posted
// too often for every post to be worth a thread's wake-up, such as the timer service's tick.
bool PostMessageWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// Delivers a message synchronously to the window's procedure and returns its Result; 0 when
// the window does not exist. Main thread only.
LRESULT SendMessageW(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// The default window procedure: 0 for every message this project uses.
LRESULT DefWindowProcW(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// Makes a hidden window, owned by the calling thread, whose every message goes to Method.
HWND AllocateHWnd(TWndMethod Method);
// Destroys a hidden window; afterwards posts to it fail and no message reaches its method.
void DeallocateHWnd(HWND Window);
// True while the window exists.
bool IsWindow(HWND Window);

// Adds a rectangle in client coordinates (the whole client area when Rect is null) to the
// window's invalid region; the window repaints it when its queue is empty.
bool InvalidateRect(HWND Window, const TRect* Rect, bool Erase);
// The pointer in screen coordinates.
bool GetCursorPos(TPoint& Point);
// Tells the input method of the window system where text is being typed in Window (a
// rectangle of the screen), so that its candidate window opens beside the caret.
void SetTextInputRect(HWND Window, const TRect& ScreenRect);
// Turns the window system's input method on or off for what is typed into Window (off for a
// password box): while it is off, keys type plain characters and nothing is composed.
void ImmSetOpen(HWND Window, bool Open);
// Ends the composition under way in Window without committing it: the window gets no
// WM_IME_ENDCOMPOSITION (the caller already knows) and the input method forgets the composed
// text. For a control that loses the focus and keeps what was composed by itself.
void ImmCancelComposition(HWND Window);
// Negative (high bit set) while the key is down; the low bit is the toggle state.
int16_t GetKeyState(int VirtualKey);
// The window that holds the keyboard focus; 0 when none of ours does.
HWND GetFocus();

TShiftState KeyDataToShiftState(int32_t KeyData);
TShiftState KeysToShiftState(Word Keys);
