#include "platform/detail/WindowSystem.h"

#include <cstdio>
#include <string>

#include "platform/Controls.h"
#include "platform/LoopHook.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/HandlerErrors.h"

WindowSystem& WindowSystem::Instance() {
  static WindowSystem* System = new WindowSystem;  // lives as long as the process
  return *System;
}

Backend* WindowSystem::CurrentBackend() {
  if (FBackend == nullptr) FBackend = CreateHeadlessBackend(false);
  return FBackend;
}

void WindowSystem::SetBackend(Backend* NewBackend) {
  delete FBackend;
  FBackend = NewBackend;
}

void WindowSystem::ChooseDesktopBackend() {
  std::string WhyNot;
  Backend* Chosen = CreateSdlBackend(WhyNot);
  if (Chosen == nullptr) {
    std::fprintf(stderr, "No display is reachable (%s); running without a window.\n",
                 WhyNot.c_str());
    Chosen = CreateHeadlessBackend(true);
  }
  SetBackend(Chosen);
}

void WindowSystem::CreateNative(HWND Window, const NativeWindowParams& Params) {
  WindowRecord* Record = FWindows.Find(Window);
  if (Record == nullptr || Record->Surface == nullptr) return;
  Record->Surface->Resize(Params.ClientWidth, Params.ClientHeight);
  NativeWindowParams Fitted = Params;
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
  const WindowRecord Removed = FWindows.Unregister(Window);
  if (Removed.Handle == 0) return;
  if (Removed.Native && FBackend != nullptr) FBackend->DestroyWindow(Window);
  FTargets.ForgetWindow(Window);
}

void WindowSystem::PaintAll() {
  for (HWND Handle : FWindows.WindowsToPaint()) {
    WindowRecord* Record = FWindows.Find(Handle);
    if (Record == nullptr || !Record->Surface->HasPixels() || !Record->Control->IsShowing())
      continue;
    std::vector<TRect> Rects;
    HDC DC = Record->Surface->BeginPaint(Rects);
    const TComponentRef<TWinControl> Control(Record->Control);
    try {
      Control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    } catch (...) {
      ReportHandlerError(Control.Get());
    }
    DeleteDeviceContext(DC);
    Record = FWindows.Find(Handle);  // painting may have run a nested loop that closed the window
    if (Record == nullptr) continue;
    Record->Surface->Present(Record->Native ? CurrentBackend() : nullptr, Handle, std::move(Rects));
  }
}

void WindowSystem::ProcessUntilIdle() {
  for (;;) {
    CurrentBackend()->PumpEvents();
    bool Delivered = false;
    while (FQueue.DeliverOne())
      Delivered = true;
    PaintAll();
    if (TLoopHook* const Guest = CurrentLoopHook()) Guest->Turn(true);
    if (!Delivered && FQueue.PendingCount() == 0) return;
  }
}
