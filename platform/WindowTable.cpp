/*
 * Window handles are mapped to records, and messages are passed to whatever each record names. A
 * receiver window has a surface and gets messages through its receiver; a hidden one has only a
 * method. Changes to the map and reads by other threads take the lock, while Find and Send go
 * without it and belong to the main thread.
 */
#include "platform/detail/WindowTable.h"

HWND WindowTable::RegisterReceiver(TMessageReceiver* Receiver) {
  std::lock_guard Guard(FLock);
  // The number counts up instead of reusing that of a closed window, so a stale handle does not
  // reach a newer window.
  const HWND Handle = ++FNextHandle;
  WindowRecord& Record = FWindows[Handle];
  Record.Handle = Handle;
  Record.Receiver = Receiver;
  Record.Surface = std::make_unique<WindowSurface>();
  return Handle;
}

HWND WindowTable::RegisterHidden(TWndMethod Method) {
  std::lock_guard Guard(FLock);
  const HWND Handle = ++FNextHandle;
  WindowRecord& Record = FWindows[Handle];
  Record.Handle = Handle;
  Record.Method = std::move(Method);
  return Handle;
}

WindowRecord WindowTable::Unregister(HWND Window) {
  std::lock_guard Guard(FLock);
  auto Found = FWindows.find(Window);
  if (Found == FWindows.end()) return {};
  // Moved out so that the surface and the method are destroyed by the caller, after the lock is
  // released.
  WindowRecord Removed = std::move(Found->second);
  FWindows.erase(Found);
  return Removed;
}

// Unlocked, since it runs for every delivered message: the table is written on the main
// thread, and the lock is there for other threads' posts, which read it.
WindowRecord* WindowTable::Find(HWND Window) {
  auto Found = FWindows.find(Window);
  return Found == FWindows.end() ? nullptr : &Found->second;
}

TMessageReceiver* WindowTable::ReceiverOf(HWND Window) {
  WindowRecord* Record = Find(Window);
  return Record != nullptr ? Record->Receiver : nullptr;
}

bool WindowTable::Exists(HWND Window) {
  std::lock_guard Guard(FLock);
  return FWindows.count(Window) != 0;
}

std::vector<HWND> WindowTable::WindowsToPaint() const {
  std::lock_guard Guard(FLock);
  std::vector<HWND> Windows;
  // The receiver is tested first because a hidden window's Surface is null.
  for (const auto& [Handle, Record] : FWindows)
    if (Record.Receiver != nullptr && Record.Surface->NeedsPaint()) Windows.push_back(Handle);
  return Windows;
}

LRESULT WindowTable::Send(HWND Window, TMessage& Message) {
  WindowRecord* Record = Find(Window);
  if (Record == nullptr) return 0;
  CallProcedure(*Record, Message);
  // Read from the message and not through Record, which the procedure may have removed from the
  // table.
  return Message.Result;
}

LRESULT WindowTable::Send(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage Message{Msg, WParam, LParam, 0};
  return Send(Window, Message);
}

void WindowTable::CallProcedure(WindowRecord& Record, TMessage& Message) {
  // A record with neither a receiver nor a method leaves the message and its result as they were.
  if (Record.Receiver != nullptr) {
    Record.Receiver->ReceiveMessage(Message);
  } else if (Record.Method) {
    TWndMethod Method = Record.Method;  // the method may deallocate its own window
    Method(Message);
  }
}
