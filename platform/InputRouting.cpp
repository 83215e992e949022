// Where a window's input goes among its controls and forms: the hover control and its cursor,
// the window that takes the focus on activation, the top-level form of accelerators and of
// deactivation, and the close request. The window system (Input.cpp) translates raw input
// into messages for a window; it asks the window's receiver these questions, because only
// the controls and forms know their trees.

#include "platform/Forms.h"
#include "platform/detail/WindowSystem.h"

namespace {

InputTargets& Targets() {
  return WindowSystem::Instance().Targets();
}

TCursor EffectiveCursor(TControl* Control) {
  for (TControl* C = Control; C != nullptr; C = C->Parent())
    if (C->Cursor() != crDefault) return C->Cursor();
  return crArrow;
}

}  // namespace

// Sends CM_MOUSEENTER and CM_MOUSELEAVE when the control under the pointer changes. The leave
// handler may delete this window: nothing after it touches `this`.
void TWinControl::TrackPointer(TPoint Client) {
  TControl* Under = ControlAtPos(Client, true);
  if (Under == nullptr) Under = this;
  TControl* Old = Targets().HoverControl();
  if (Under == Old) return;
  Targets().SetHoverControl(Under);
  if (Old != nullptr) Old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Old));
  if (Targets().HoverControl() == Under) {
    Under->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Under));
    // The enter handler may have deleted the control, which then stopped being the hover one.
    if (Targets().HoverControl() == Under)
      WindowSystem::Instance().SetCursorShape(EffectiveCursor(Under));
  }
}

void TWinControl::PointerLeft() {
  TControl* Old = Targets().HoverControl();
  if (Old == nullptr) return;
  bool Inside = false;
  for (TControl* C = Old; C != nullptr; C = C->Parent())
    Inside = Inside || C == this;
  if (!Inside) return;
  Targets().SetHoverControl(nullptr);
  Old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Old));
}

HWND TWinControl::FocusOnActivation() {
  return Handle();
}

HWND TCustomForm::FocusOnActivation() {
  return ActiveControl() != nullptr ? ActiveControl()->Handle() : Handle();
}

HWND TWinControl::TopLevelWindow() {
  TCustomForm* Form = GetParentForm(this, true);
  return Form != nullptr ? Form->Handle() : 0;
}

// A form behind a modal one ignores the desktop's close request, except the main form: closing
// it ends the program, whatever boxes are open (their loops end with the application's).
void TWinControl::CloseRequested(bool Blocked) {
  const TCustomForm* Main = Application->MainForm();
  if (!Blocked || (Main != nullptr && this == Main)) Perform(WM_CLOSE, 0, 0);
}
