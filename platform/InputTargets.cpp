/*
 * Moves the keyboard focus between windows and clears the remembered focus, hover and capture when
 * their window or control goes away.
 */
#include "platform/detail/InputTargets.h"

#include "platform/detail/WindowTable.h"

void InputTargets::SetFocus(HWND Window) {
  if (Window == FFocus) return;
  const HWND Old = FFocus;
  FFocus = Window;
  if (Old != 0) {
    TMessage Kill{WM_KILLFOCUS, Window, 0, 0};
    FWindows.Send(Old, Kill);
  }
  // The WM_KILLFOCUS handler may have moved the focus again; Window must then get no WM_SETFOCUS.
  if (Window != 0 && FFocus == Window) {
    TMessage Set{WM_SETFOCUS, Old, 0, 0};
    FWindows.Send(Window, Set);
  }
}

void InputTargets::ForgetWindow(HWND Window) {
  if (FFocus == Window) FFocus = 0;
  PopModal(Window);
}

bool InputTargets::ForgetControl(TControl* Control) {
  if (FHover == Control) FHover = nullptr;
  // Null would otherwise match an empty capture and report one lost.
  if (FCapture != Control || Control == nullptr) return false;
  FCapture = nullptr;
  return true;
}
