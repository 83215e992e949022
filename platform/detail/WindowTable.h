#pragma once
// The table of windows: each handle's control (or a hidden window's procedure), whether the
// backend has a native window for it, and its surface. Handles are never reused.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Messages.h"
#include "platform/detail/WindowSurface.h"

class TWinControl;

struct WindowRecord {
  HWND Handle = 0;
  TWinControl* Control = nullptr;          // a control's window
  TWndMethod Method;                       // a hidden window's procedure
  bool Native = false;                     // the backend has a window for it
  std::unique_ptr<WindowSurface> Surface;  // a control's window only
};

class WindowTable {
 public:
  HWND RegisterControl(TWinControl* Control);
  HWND RegisterHidden(TWndMethod Method);
  // Takes the window out of the table; the caller disposes of what it held.
  WindowRecord Unregister(HWND Window);
  // Main thread: the record, or null.
  WindowRecord* Find(HWND Window);
  // The control of a window, or null.
  TWinControl* ControlOf(HWND Window);
  // Any thread (a post asks it).
  bool Exists(HWND Window);
  // Main thread: the windows of controls whose surface waits for a paint, in no set order.
  std::vector<HWND> WindowsToPaint() const;

  // Sends a message to a window's procedure at once; 0 when the window does not exist.
  LRESULT Send(HWND Window, TMessage& Message);
  // A control's window goes through its WindowProc, a hidden window to its method.
  static void CallProcedure(WindowRecord& Record, TMessage& Message);

 private:
  mutable std::mutex FLock;  // the table is written from any thread that makes hidden windows
  std::unordered_map<HWND, WindowRecord> FWindows;
  HWND FNextHandle = 0x1000;
};
