/*
 * Window calls are passed on to the one WindowSystem and keyboard calls mostly to Input; nothing
 * is stored here. A posted message goes into the queue and the call returns, while a sent one goes
 * straight to the window table and its procedure runs before the call returns. The shift-state
 * functions combine the bits of a message with the key state at the time of the call.
 */
#include "platform/WinApi.h"

#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {
WindowSystem& System() {
  return WindowSystem::Instance();
}
}  // namespace

bool PostMessageW(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return System().Queue().Post(Window, Msg, WParam, LParam);
}

bool PostMessageWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return System().Queue().PostWithoutWaking(Window, Msg, WParam, LParam);
}

LRESULT SendMessageW(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // The result starts at 0, which is what the caller gets when no procedure sets it.
  TMessage Message{Msg, WParam, LParam, 0};
  return System().Windows().Send(Window, Message);
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

HWND AllocateHWnd(TWndMethod Method) {
  return System().Windows().RegisterHidden(std::move(Method));
}

void DeallocateHWnd(HWND Window) {
  // Goes through WindowSystem and not just the table, so that the input targets forget the window
  // too.
  System().Destroy(Window);
}

bool IsWindow(HWND Window) {
  return System().Windows().Exists(Window);
}

bool InvalidateRect(HWND Window, const TRect* Rect, bool) {
  if (!System().Windows().Exists(Window)) return false;
  // A hidden window has no surface: the call still returns true, with nothing to repaint.
  if (WindowSurface* Surface = System().Surface(Window)) Surface->Invalidate(Rect);
  return true;
}

bool GetCursorPos(TPoint& Point) {
  Point = System().CursorPos();
  return true;
}

void SetTextInputRect(HWND Window, const TRect& ScreenRect) {
  System().SetTextInputRect(Window, ScreenRect);
}

// There is one input method, for the focused window: the window only says who asks (a control
// being deleted may ask after its window has gone).
void ImmSetOpen(HWND, bool Open) {
  Input::SetInputMethodOpen(Open);
}

void ImmCancelComposition(HWND Window) {
  Input::CancelComposition(Window);
}

int16_t GetKeyState(int VirtualKey) {
  if (VirtualKey < 0 || VirtualKey > 255) return 0;
  const auto Key = static_cast<Word>(VirtualKey);
  int16_t State = Input::IsKeyToggled(Key) ? 1 : 0;
  // 0x8000 is the sign bit of a 16-bit value, so a key that is down tests as below zero; down and
  // toggled together give 0x8001, or -32767.
  if (Input::IsKeyDown(Key)) State = static_cast<int16_t>(State | static_cast<int16_t>(0x8000));
  return State;
}

HWND GetFocus() {
  return System().Targets().Focus();
}

TShiftState KeyDataToShiftState(int32_t KeyData) {
  TShiftState Shift;
  if (GetKeyState(VK_SHIFT) < 0) Shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) Shift.Include(ssCtrl);
  // Alt comes from the message's own data, unlike Shift and Ctrl, which are read as they stand
  // now.
  if (KeyData & KF_ALTDOWN) Shift.Include(ssAlt);
  return Shift;
}

TShiftState KeysToShiftState(Word Keys) {
  TShiftState Shift;
  if (Keys & MK_SHIFT) Shift.Include(ssShift);
  if (Keys & MK_CONTROL) Shift.Include(ssCtrl);
  if (Keys & MK_LBUTTON) Shift.Include(ssLeft);
  if (Keys & MK_RBUTTON) Shift.Include(ssRight);
  if (Keys & MK_MBUTTON) Shift.Include(ssMiddle);
  // The MK_ flags of a mouse message have no bit for Alt, so it is asked of the keyboard.
  if (GetKeyState(VK_MENU) < 0) Shift.Include(ssAlt);
  return Shift;
}
