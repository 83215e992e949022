#pragma once
// The window system behind the forms, put together: the backend, the window table, the main
// thread's queue and the input targets, and the two steps of the loop that use them all (the
// paint cycle, and running until idle). Each part lives in a file of its own.

#include "platform/detail/Backend.h"
#include "platform/detail/InputTargets.h"
#include "platform/detail/MessageQueue.h"
#include "platform/detail/WindowTable.h"

class WindowSystem {
 public:
  static WindowSystem& Instance();

  // The backend; the offscreen one when none was set.
  Backend* CurrentBackend();
  // Sets the backend (owned from then on); Application->Initialize or a test chooses it.
  void SetBackend(Backend* NewBackend);
  bool HasBackend() const { return FBackend != nullptr; }
  // Real windows through SDL when a display is reachable; otherwise the offscreen backend as
  // a fallback, said in one line on standard error.
  void ChooseDesktopBackend();

  WindowTable& Windows() { return FWindows; }
  MessageQueue& Queue() { return FQueue; }
  InputTargets& Targets() { return FTargets; }

  // A control's window gets a native window and a back buffer of the client size.
  void CreateNative(HWND Window, const NativeWindowParams& Params);
  // The surface of a control's window, or null.
  WindowSurface* Surface(HWND Window);
  // Removes a window: its native window, its surface, and its place as a target.
  void Destroy(HWND Window);

  // Paints every window with an invalid region and presents the painted rectangles.
  void PaintAll();
  // Pumps the backend, delivers everything, paints; repeats until nothing is left.
  void ProcessUntilIdle();

 private:
  WindowSystem() = default;

  Backend* FBackend = nullptr;
  WindowTable FWindows;
  MessageQueue FQueue{FWindows};
  InputTargets FTargets{FWindows};
};
