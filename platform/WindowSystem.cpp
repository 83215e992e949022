/*
 * The window table, message queue, input targets and backend are tied together here, and the main
 * loop's steps run over them. A window's record is found by its handle, its surface holds the
 * pixels, and the backend shows them when the window has a native counterpart. One turn of the
 * loop pumps the backend, delivers messages and then paints, so that painting sees what the
 * messages changed. Handlers may close windows at any step, which is why records are looked up
 * again after calling them.
 */
#include "platform/detail/WindowSystem.h"

#include <cstdio>
#include <string>

#include "platform/LoopHook.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/HandlerErrors.h"

WindowSystem& WindowSystem::Instance() {
  static WindowSystem* System = new WindowSystem;  // lives as long as the process
  return *System;
}

Backend* WindowSystem::CurrentBackend() {
  // A caller that comes before any backend is chosen gets a headless one, so the calls made
  // through here need no null test.
  if (FBackend == nullptr) FBackend = CreateHeadlessBackend(false);
  return FBackend;
}

void WindowSystem::SetBackend(Backend* NewBackend) {
  // The backend is owned here, so the old one ends with the swap. No native window is carried over
  // to the new one.
  delete FBackend;
  FBackend = NewBackend;
}

void WindowSystem::ChooseDesktopBackend() {
  UseComposeCache();
  std::string WhyNot;
  Backend* Chosen = CreateSdlBackend(WhyNot);
  if (Chosen == nullptr) {
    std::fprintf(stderr, "No display is reachable (%s); running without a window.\n",
                 WhyNot.c_str());
    Chosen = CreateHeadlessBackend(true);
  }
  // Either way a backend is set: the headless one stands in when no display can be opened.
  SetBackend(Chosen);
}

void WindowSystem::CreateNative(HWND Window, const NativeWindowParams& Params) {
  WindowRecord* Record = FWindows.Find(Window);
  // Hidden windows have no surface and so never get a native window.
  if (Record == nullptr || Record->Surface == nullptr) return;
  Record->Surface->Resize(Params.ClientWidth, Params.ClientHeight);
  NativeWindowParams Fitted = Params;
  // Resize applies the same limits, so the native window and the back buffer agree in size even
  // when the requested size is out of range.
  const TSize Size = WindowSurface::FittingSize(Params.ClientWidth, Params.ClientHeight);
  Fitted.ClientWidth = Size.cx;
  Fitted.ClientHeight = Size.cy;
  CurrentBackend()->CreateWindow(Window, Fitted);
  Record->Native = true;
}

WindowSurface* WindowSystem::Surface(HWND Window) {
  WindowRecord* Record = FWindows.Find(Window);
  return Record != nullptr ? Record->Surface.get() : nullptr;
}

void WindowSystem::Destroy(HWND Window) {
  // The record leaves the table first, so anything called below no longer finds the window. Its
  // surface lives on in Removed until the function returns, after the native window has been
  // destroyed.
  const WindowRecord Removed = FWindows.Unregister(Window);
  // An unknown handle yields an empty record, which makes a second Destroy harmless.
  if (Removed.Handle == 0) return;
  if (Removed.Native && FBackend != nullptr) FBackend->DestroyWindow(Window);
  FTargets.ForgetWindow(Window);
}

void WindowSystem::SetTitle(HWND Window, const std::string& Utf8) {
  CurrentBackend()->SetTitle(Window, Utf8);
}

void WindowSystem::ShowNative(HWND Window, bool Show) {
  CurrentBackend()->ShowWindow(Window, Show);
}

void WindowSystem::SetClientSize(HWND Window, int32_t Width, int32_t Height) {
  if (WindowSurface* Resized = Surface(Window)) Resized->Resize(Width, Height);
  // The backend is given the limited size, to match the back buffer resized above.
  const TSize Native = WindowSurface::FittingSize(Width, Height);
  CurrentBackend()->SetClientSize(Window, Native.cx, Native.cy);
}

void WindowSystem::MoveNative(HWND Window, TPoint ClientOrigin) {
  CurrentBackend()->MoveWindow(Window, ClientOrigin);
}

void WindowSystem::Activate(HWND Window) {
  CurrentBackend()->ActivateWindow(Window);
}

TPoint WindowSystem::ClientOrigin(HWND Window) {
  return CurrentBackend()->ClientOrigin(Window);
}

void WindowSystem::SetTextInputRect(HWND Window, const TRect& ScreenRect) {
  if (!FWindows.Exists(Window)) return;
  CurrentBackend()->SetTextInputRect(Window, ScreenRect);
}

void WindowSystem::PresentValid(HWND Window) {
  WindowRecord* Record = FWindows.Find(Window);
  // A window without a native counterpart has nowhere to show its pixels.
  if (Record == nullptr || Record->Surface == nullptr || !Record->Native) return;
  Record->Surface->PresentValid(*CurrentBackend(), Window);
}

TRect WindowSystem::DesktopRect() {
  return CurrentBackend()->DesktopRect();
}

TPoint WindowSystem::CursorPos() {
  return CurrentBackend()->CursorPos();
}

void WindowSystem::SetCursorShape(TCursor Cursor) {
  // Tests the backend instead of calling CurrentBackend, so that a cursor change alone does not
  // create one.
  if (FBackend != nullptr) FBackend->SetCursorShape(Cursor);
}

void WindowSystem::CaptureMouse(bool Capture) {
  if (FBackend != nullptr) FBackend->CaptureMouse(Capture);
}

void WindowSystem::SetInputMethodOpen(bool Open) {
  CurrentBackend()->SetInputMethodOpen(Open);
}

void WindowSystem::ResetInputMethod() {
  CurrentBackend()->ResetInputMethod();
}

bool WindowSystem::ClipboardText(std::string& Utf8) {
  return CurrentBackend()->ClipboardText(Utf8);
}

bool WindowSystem::HasClipboardText() {
  return CurrentBackend()->HasClipboardText();
}

bool WindowSystem::SetClipboardText(const std::string& Utf8) {
  return CurrentBackend()->SetClipboardText(Utf8);
}

std::string WindowSystem::PrimarySelectionText() {
  return CurrentBackend()->PrimarySelectionText();
}

void WindowSystem::SetPrimarySelectionText(const std::string& Utf8) {
  CurrentBackend()->SetPrimarySelectionText(Utf8);
}

void WindowSystem::ForgetControl(TControl* Control) {
  // The capture is released only when the targets report that forgetting this control calls for
  // it; otherwise another control's capture is left alone.
  if (FTargets.ForgetControl(Control)) CaptureMouse(false);
}

void WindowSystem::PumpEvents() {
  // Pumping comes first, so that whatever the backend queues meanwhile is there when the batch is
  // taken.
  CurrentBackend()->PumpEvents();
  FQueue.TakeBatch();
}

void WindowSystem::IdleOrWait() {
  Backend* Current = CurrentBackend();
  // A true result means the backend asks for no wait, and the loop goes round again at once.
  if (Current->Idle()) return;
  FQueue.Wait(*Current, Current->WaitTimeoutMs());
}

void WindowSystem::Wait(int TimeoutMs) {
  FQueue.Wait(*CurrentBackend(), TimeoutMs);
}

void WindowSystem::PaintAll() {
  // The list holds handles, not records, since painting one window may close another that is still
  // to come.
  for (HWND Handle : FWindows.WindowsToPaint()) {
    WindowRecord* Record = FWindows.Find(Handle);
    // A window that is not showing is passed over before BeginPaint, so its invalid region is kept
    // until it shows.
    if (Record == nullptr || !Record->Surface->HasPixels() || !Record->Receiver->ReceiverShowing())
      continue;
    std::vector<TRect> Rects;
    HDC DC = Record->Surface->BeginPaint(Rects);
    // Taken before the handler runs, because Record may be gone by the time an error has to be
    // reported.
    const TComponentRef<TComponent> Owner(Record->Receiver->ReceiverComponent());
    try {
      TMessage Paint{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
      Record->Receiver->ReceiveMessage(Paint);
    } catch (...) {
      ReportHandlerError(Owner.Get());
    }
    // Reached after a handler's error too, so the context is released and whatever was painted is
    // still presented.
    DeleteDeviceContext(DC);
    Record = FWindows.Find(Handle);  // painting may have run a nested loop that closed the window
    if (Record == nullptr) continue;
    // Without a native window the surface gets a null backend and merely records the rectangles.
    Record->Surface->Present(Record->Native ? CurrentBackend() : nullptr, Handle, std::move(Rects));
  }
}

// Repeats whole turns until one delivers nothing and leaves nothing queued. A turn that delivered
// anything is followed by another, even with an empty queue, since its handlers may have caused
// more work. A handler that posts a new message each time keeps this from returning.
void WindowSystem::ProcessUntilIdle() {
  for (;;) {
    PumpEvents();
    bool Delivered = false;
    while (FQueue.DeliverOne())
      Delivered = true;
    PaintAll();
    if (TLoopHook* const Guest = CurrentLoopHook()) Guest->Turn(true);
    // Counted after painting and the guest's turn, as both may post messages.
    if (!Delivered && FQueue.PendingCount() == 0) return;
  }
}
