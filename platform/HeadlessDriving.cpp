// The offscreen window system's driving API for forms: pointer input at a form's client
// coordinates, its activation and close requests, and what its window shows. The backend and
// the rest of the API are in backends/headless/.

#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/detail/Input.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

// The pointer moves when the event is delivered, not when it is queued, so that a queued
// release still sees the pointer where it was.
void MoveCursor(TCustomForm* Form, TPoint Client) {
  const TPoint Screen = Form->ClientToScreen(Client);
  WindowSystem::Instance().Queue().QueueInput([Screen] { CurrentHeadless().FCursor = Screen; });
}

}  // namespace

namespace Headless {

void Move(TCustomForm* Form, TPoint Client) {
  MoveCursor(Form, Client);
  Input::MouseMove(Form->Handle(), Client);
}

void Press(TCustomForm* Form, TPoint Client, TMouseButton Button, int32_t Clicks) {
  MoveCursor(Form, Client);
  Input::MouseButton(Form->Handle(), Client, Button, true, Clicks);
}

void Release(TCustomForm* Form, TPoint Client, TMouseButton Button) {
  MoveCursor(Form, Client);
  Input::MouseButton(Form->Handle(), Client, Button, false);
}

void Click(TCustomForm* Form, TPoint Client, TMouseButton Button, int32_t Clicks) {
  Move(Form, Client);
  Press(Form, Client, Button, Clicks);
  Release(Form, Client, Button);
}

void MultiClick(TCustomForm* Form, TPoint Client, int32_t Count) {
  for (int32_t Clicks = 1; Clicks <= Count; ++Clicks)
    Click(Form, Client, mbLeft, Clicks);
}

void Wheel(TCustomForm* Form, TPoint Client, int32_t Notches) {
  MoveCursor(Form, Client);
  Input::MouseWheel(Form->Handle(), Client, Notches * WHEEL_DELTA);
}

void Leave(TCustomForm* Form) {
  Input::MouseLeave(Form->Handle());
}

void Deactivate(TCustomForm* Form) {
  Input::WindowFocus(Form->Handle(), false);
}
void Activate(TCustomForm* Form) {
  Input::WindowFocus(Form->Handle(), true);
}
void RequestClose(TCustomForm* Form) {
  Input::WindowClose(Form->Handle());
}

bool SavePng(TCustomForm* Form, const std::string& Path) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr && Surface->SavePng(Path);
}

TColor Pixel(TCustomForm* Form, int32_t X, int32_t Y) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr ? Surface->Pixel(X, Y) : clNone;
}

std::vector<TRect> LastPresented(TCustomForm* Form) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr ? Surface->LastPresented() : std::vector<TRect>{};
}

TPoint WindowOrigin(TCustomForm* Form) {
  return CurrentHeadless().ClientOrigin(Form->Handle());
}
uint64_t ShowOrder(TCustomForm* Form) {
  if (!Form->HandleAllocated()) return 0;
  auto Found = CurrentHeadless().FWindows.find(Form->Handle());
  return Found != CurrentHeadless().FWindows.end() ? Found->second.Order : 0;
}

}  // namespace Headless
