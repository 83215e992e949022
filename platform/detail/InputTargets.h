#pragma once
// Where input goes: the window with the keyboard focus, the stack of modal forms that block
// input to the others, the control under the pointer and the control that holds the mouse
// capture. One place, so that forgetting a window or a control clears every reference to it.

#include <algorithm>
#include <vector>

#include "platform/Messages.h"

class TControl;
class WindowTable;

class InputTargets {
 public:
  explicit InputTargets(WindowTable& Windows) : FWindows(Windows) {}

  HWND Focus() const { return FFocus; }
  // Moves the keyboard focus, sending WM_KILLFOCUS and WM_SETFOCUS.
  void SetFocus(HWND Window);

  // Modal forms: input to other forms is dropped while one is open.
  void PushModal(HWND Window) { FModal.push_back(Window); }
  void PopModal(HWND Window) { std::erase(FModal, Window); }
  bool HasModal() const { return !FModal.empty(); }
  bool AcceptsInput(HWND Window) const { return FModal.empty() || FModal.back() == Window; }
  // The modal form that takes the input, or 0.
  HWND ModalWindow() const { return FModal.empty() ? 0 : FModal.back(); }

  // The control under the pointer, for enter and leave notifications.
  TControl* HoverControl() const { return FHover; }
  void SetHoverControl(TControl* Control) { FHover = Control; }

  // While a press is delivered, its place in a series of quick presses (see TMouse).
  int32_t ClickCount() const { return FClickCount; }
  void SetClickCount(int32_t Value) { FClickCount = Value; }

  // The control holding the mouse capture, or null. The caller tells the backend.
  TControl* CaptureControl() const { return FCapture; }
  void SetCaptureControl(TControl* Control) { FCapture = Control; }

  // A window or control that goes away stops being a target. ForgetControl answers true when
  // the control held the capture, which the caller then lets go of at the backend.
  void ForgetWindow(HWND Window);
  bool ForgetControl(TControl* Control);

 private:
  WindowTable& FWindows;
  HWND FFocus = 0;
  std::vector<HWND> FModal;
  TControl* FHover = nullptr;
  TControl* FCapture = nullptr;
  int32_t FClickCount = 1;
};
