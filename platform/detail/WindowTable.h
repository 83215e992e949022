#pragma once
// The table of windows: each handle's receiver (or a hidden window's procedure), whether the
// backend has a native window for it, and its surface. Handles are never reused.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/MessageReceiver.h"
#include "platform/Messages.h"
#include "platform/detail/WindowSurface.h"

struct WindowRecord {
  HWND Handle = 0;
  TMessageReceiver* Receiver = nullptr;    // a receiver's window
  TWndMethod Method;                       // a hidden window's procedure
  bool Native = false;                     // the backend has a window for it
  std::unique_ptr<WindowSurface> Surface;  // a receiver's window only
};

class WindowTable {
 public:
  HWND RegisterReceiver(TMessageReceiver* Receiver);
  HWND RegisterHidden(TWndMethod Method);
  // Takes the window out of the table; the caller disposes of what it held.
  WindowRecord Unregister(HWND Window);
  // Main thread: the record, or null.
  WindowRecord* Find(HWND Window);
  // The receiver of a window, or null (also for a hidden window).
  TMessageReceiver* ReceiverOf(HWND Window);
  // Any thread (a post asks it).
  bool Exists(HWND Window);
  // Main thread: the windows of receivers whose surface waits for a paint, in no set order.
  std::vector<HWND> WindowsToPaint() const;

  // Sends a message to a window's procedure at once; 0 when the window does not exist.
  LRESULT Send(HWND Window, TMessage& Message);
  LRESULT Send(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // A receiver's window goes to its receiver, a hidden window to its method.
  static void CallProcedure(WindowRecord& Record, TMessage& Message);

 private:
  mutable std::mutex FLock;  // the table is written from any thread that makes hidden windows
  std::unordered_map<HWND, WindowRecord> FWindows;
  HWND FNextHandle = 0x1000;
};
