#pragma once
// Driving forms without a display: offscreen windows whose input a test injects exactly as the
// window system's events would arrive, a loop run until it is idle, the clipboard and pictures
// of windows. What is on screen (the open forms, a message box's text) is read through
// platform/testing/FormInspection.h. See docs/testing-forms.md.

#include <functional>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/System.h"

class TCustomForm;

namespace Headless {

// Makes the offscreen window system current (before Application->Initialize), with an empty
// clipboard, the pointer at (0, 0) of a 1280 x 1024 desktop, no keys down and no idle actions.
// Calling it again starts afresh in the same way (between tests, say).
void Use();

// Pointer input at a point of a form's client area. Press and release also move the pointer
// there first, as a real pointer would have moved.
void Move(TCustomForm* Form, TPoint Client);
// Clicks is the press's place in a series of quick presses, as the window system counts them:
// 2 for the second press of a double click, 3 for a triple click.
void Press(TCustomForm* Form, TPoint Client, TMouseButton Button = mbLeft, int32_t Clicks = 1);
void Release(TCustomForm* Form, TPoint Client, TMouseButton Button = mbLeft);
void Click(TCustomForm* Form, TPoint Client, TMouseButton Button = mbLeft, int32_t Clicks = 1);
// Count quick clicks of the left button at one place: 2 a double click, 3 a triple click.
void MultiClick(TCustomForm* Form, TPoint Client, int32_t Count);
// Notches away from the user are positive; each is 120.
void Wheel(TCustomForm* Form, TPoint Client, int32_t Notches);
// The pointer leaves the form's window.
void Leave(TCustomForm* Form);

// Keys of the keyboard, to the window that has the focus. VK_LSHIFT, VK_LCONTROL and VK_LMENU
// are the left modifier keys.
void KeyDown(Word VirtualKey, bool Repeat = false);
void KeyUp(Word VirtualKey);
// Down then up.
void Tap(Word VirtualKey);
// Down and up of Key with the modifiers held around it.
void Chord(std::initializer_list<Word> Modifiers, Word Key);
// Text input (what printable keys and input methods produce).
void Type(const String& Text);
// An input method composing, as the window system reports it: the composition now stands at
// Text with its cursor at Cursor (code units of Text; the end when left out). The first call
// starts a composition. Nothing happens while the program has the input method off (a password
// box), as a real input method then composes nothing.
void Compose(const String& Text, int32_t Cursor);
void Compose(const String& Text);
// The composition ends with Text committed (it arrives as typed text), or with nothing.
void CommitComposition(const String& Text);
void CancelComposition();

// The desktop moves the focus to another program's window, or back to the form.
void Deactivate(TCustomForm* Form);
void Activate(TCustomForm* Form);
// The desktop asks to close the form's window (its close box, or the window manager).
void RequestClose(TCustomForm* Form);

// Delivers everything queued and paints, until nothing is left.
void RunUntilIdle();
// Runs Action when a loop (a modal one, say) has nothing left to do; actions run in order.
void WhenIdle(std::function<void()> Action);

// The clipboard as the desktop holds it: raw bytes, which other programs may have written
// in any encoding.
std::string ClipboardBytes();
void SetClipboardBytes(const std::string& Bytes);
// The primary selection likewise (the last text selected, which a middle click pastes).
std::string PrimarySelectionBytes();
void SetPrimarySelectionBytes(const std::string& Bytes);
// Another program takes the clipboard and stops sending its text half-way, as a hung or dead
// program does: reads fail (TClipboard::AsText throws) until the clipboard is set again.
void StallClipboard();

// The window's client area as last painted.
bool SavePng(TCustomForm* Form, const std::string& Path);
TColor Pixel(TCustomForm* Form, int32_t X, int32_t Y);
// The rectangles the last paint of the window presented.
std::vector<TRect> LastPresented(TCustomForm* Form);
// The screen position of the window's client area and the pointer's position.
TPoint WindowOrigin(TCustomForm* Form);
TPoint CursorPos();
TCursor CursorShape();
// The rectangle of the screen last given to the input method as where text is typed; empty
// until one is given.
TRect TextInputRect();
// Whether the program has the input method on, and how often it made the input method drop
// a composition.
bool InputMethodOpen();
int32_t InputMethodResets();

// When the form's window was last shown, as a serial number (a window shown later has a larger
// one); 0 for a form whose window was never made.
uint64_t ShowOrder(TCustomForm* Form);

}  // namespace Headless
