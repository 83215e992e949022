#include "platform/detail/WindowSystem.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/Forms.h"
#include "platform/detail/DeviceContext.h"

WindowSystem& WindowSystem::Instance() {
  static WindowSystem* System = new WindowSystem;  // lives as long as the process
  return *System;
}

WindowSystem::WindowSystem() {
  FWakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Backend* WindowSystem::CurrentBackend() {
  if (FBackend == nullptr) FBackend = CreateHeadlessBackend(false);
  return FBackend;
}

void WindowSystem::SetBackend(Backend* NewBackend) {
  delete FBackend;
  FBackend = NewBackend;
}

HWND WindowSystem::RegisterControl(TWinControl* Control) {
  std::lock_guard Guard(FLock);
  const HWND Handle = ++FNextHandle;
  WindowRecord& Record = FWindows[Handle];
  Record.Handle = Handle;
  Record.Control = Control;
  Record.Invalid = cairo_region_create();
  return Handle;
}

HWND WindowSystem::RegisterHidden(TWndMethod Method) {
  std::lock_guard Guard(FLock);
  const HWND Handle = ++FNextHandle;
  WindowRecord& Record = FWindows[Handle];
  Record.Handle = Handle;
  Record.Method = std::move(Method);
  return Handle;
}

void WindowSystem::Unregister(HWND Window) {
  WindowRecord Removed;
  {
    std::lock_guard Guard(FLock);
    auto Found = FWindows.find(Window);
    if (Found == FWindows.end()) return;
    Removed = std::move(Found->second);
    FWindows.erase(Found);
  }
  if (Removed.Native && FBackend != nullptr) FBackend->DestroyWindow(Window);
  if (Removed.BackBuffer != nullptr) cairo_surface_destroy(Removed.BackBuffer);
  if (Removed.Invalid != nullptr) cairo_region_destroy(Removed.Invalid);
  if (FFocus == Window) FFocus = 0;
  PopModal(Window);
}

WindowRecord* WindowSystem::Find(HWND Window) {
  auto Found = FWindows.find(Window);
  return Found == FWindows.end() ? nullptr : &Found->second;
}

bool WindowSystem::Exists(HWND Window) {
  std::lock_guard Guard(FLock);
  return FWindows.count(Window) != 0;
}

void WindowSystem::CreateNative(HWND Window, const NativeWindowParams& Params) {
  WindowRecord* Record = Find(Window);
  if (Record == nullptr) return;
  ResizeBackBuffer(*Record, Params.ClientWidth, Params.ClientHeight);
  CurrentBackend()->CreateWindow(Window, Params);
  Record->Native = true;
}

void WindowSystem::ResizeBackBuffer(WindowRecord& Record, int32_t Width, int32_t Height) {
  // Cairo's image surfaces are at most 32,767 pixels a side; no screen shows more of a window.
  constexpr int32_t kMaxSide = 32767;
  Width = std::clamp(Width, 1, kMaxSide);
  Height = std::clamp(Height, 1, kMaxSide);
  if (Record.BackBuffer != nullptr && cairo_image_surface_get_width(Record.BackBuffer) == Width &&
      cairo_image_surface_get_height(Record.BackBuffer) == Height)
    return;
  if (Record.BackBuffer != nullptr) cairo_surface_destroy(Record.BackBuffer);
  Record.BackBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
  if (cairo_surface_status(Record.BackBuffer) != CAIRO_STATUS_SUCCESS) {
    // Out of memory: the window goes without a back buffer, which painting already allows for.
    cairo_surface_destroy(Record.BackBuffer);
    Record.BackBuffer = nullptr;
    return;
  }
  const cairo_rectangle_int_t All{0, 0, Width, Height};
  cairo_region_union_rectangle(Record.Invalid, &All);
}

bool WindowSystem::Post(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, true);
}

bool WindowSystem::PostOutsideLimit(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, false);
}

bool WindowSystem::PostWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, true, false);
}

bool WindowSystem::Enqueue(HWND Window, const TMessage& Message, bool Counted, bool WakeLoop) {
  {
    std::lock_guard Guard(FLock);
    if (FWindows.count(Window) == 0 || (Counted && FPostedCount >= kPostedLimit)) return false;
    QueuedItem Item;
    Item.Window = Window;
    Item.Message = Message;
    Item.Counted = Counted;
    Item.WithoutWaking = !WakeLoop;
    FQueue.push_back(std::move(Item));
    if (Counted) ++FPostedCount;
  }
  if (WakeLoop) WakeIfSleeping();
  return true;
}

void WindowSystem::QueueInput(std::function<void()> Input) {
  {
    std::lock_guard Guard(FLock);
    QueuedItem Item;
    Item.Input = std::move(Input);
    FQueue.push_back(std::move(Item));
  }
  WakeIfSleeping();
}

size_t WindowSystem::PendingCount() {
  std::lock_guard Guard(FLock);
  return FQueue.size();
}

void WindowSystem::WakeIfSleeping() {
  if (FSleeping.load()) Wake();
}

namespace {

long Futex(std::atomic<uint32_t>& Word, int Operation, uint32_t Value, const timespec* Timeout) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), Operation | FUTEX_PRIVATE_FLAG,
                 Value, Timeout, nullptr, 0);
}

}  // namespace

void WindowSystem::Wake() {
  if (FSleepsOnFutex.load()) {
    FWakeSerial.fetch_add(1);
    Futex(FWakeSerial, FUTEX_WAKE, INT_MAX, nullptr);
  } else if (FWakeDescriptor >= 0) {
    const uint64_t One = 1;
    [[maybe_unused]] ssize_t Written = write(FWakeDescriptor, &One, sizeof One);
  }
}

bool WindowSystem::InRunOfMessagesWithoutWaking() {
  if (!FDeliveredWithoutWaking) return false;
  std::lock_guard Guard(FLock);
  return !FQueue.empty() && FQueue.front().WithoutWaking;
}

bool WindowSystem::DeliverOne() {
  QueuedItem Item;
  {
    std::lock_guard Guard(FLock);
    FDeliveredWithoutWaking = false;
    if (FQueue.empty()) return false;
    Item = std::move(FQueue.front());
    FQueue.pop_front();
    if (Item.Counted) --FPostedCount;
  }
  FDeliveredWithoutWaking = Item.WithoutWaking;
  if (Item.Input) {
    try {
      Item.Input();
    } catch (...) {
      Application->HandleException(Application);
    }
  } else {
    DeliverMessage(Item.Window, Item.Message);
  }
  return true;
}

void WindowSystem::DeliverMessage(HWND Window, TMessage& Message) {
  WindowRecord* Record = Find(Window);
  if (Record == nullptr) return;  // the window went away after the post
  // The handler that threw may have deleted its window's control first: the report then
  // names the application instead.
  const TComponentRef<TWinControl> Control(Record->Control);
  try {
    CallProcedure(*Record, Message);
  } catch (...) {
    Application->HandleException(Control.Alive() ? static_cast<TObject*>(Control.Get())
                                                 : Application);
  }
}

LRESULT WindowSystem::Send(HWND Window, TMessage& Message) {
  WindowRecord* Record = Find(Window);
  if (Record == nullptr) return 0;
  CallProcedure(*Record, Message);
  return Message.Result;
}

void WindowSystem::CallProcedure(WindowRecord& Record, TMessage& Message) {
  if (Record.Control != nullptr) {
    Record.Control->WindowProc(Message);
  } else if (Record.Method) {
    TWndMethod Method = Record.Method;  // the method may deallocate its own window
    Method(Message);
  }
}

void WindowSystem::ProcessUntilIdle() {
  for (;;) {
    CurrentBackend()->PumpEvents();
    bool Delivered = false;
    while (DeliverOne())
      Delivered = true;
    PaintAll();
    if (!Delivered && PendingCount() == 0) return;
  }
}

// The flag is raised before the queue is looked at, and a post looks at the flag after it
// queued: either the loop sees the message, or the post sees the flag and wakes it. On the
// futex the serial is read before the queue is looked at, so a wake-up that comes after the
// look changes it and the futex does not sleep. The eventfd is drained before the queue is
// looked at rather than after waking, which keeps a system call off the path from a post to
// its delivery; an explicit wake-up (a request to quit, say) is remembered by a flag of its
// own, so draining cannot lose it.
void WindowSystem::Wait(int TimeoutMs) {
  const int BackendDescriptor = CurrentBackend()->EventDescriptor();
  const bool OnFutex = BackendDescriptor < 0;
  FSleepsOnFutex.store(OnFutex);
  FSleeping.store(true);
  const uint32_t Serial = FWakeSerial.load();
  if (!OnFutex) {
    uint64_t Drained;
    [[maybe_unused]] ssize_t Read = read(FWakeDescriptor, &Drained, sizeof Drained);
  }
  if (FWakeRequested.exchange(false) || PendingCount() != 0 ||
      CurrentBackend()->HasQueuedEvents()) {
    FSleeping.store(false);
    return;
  }
  if (OnFutex) {
    timespec Timeout{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000000L};
    // Returns early on a wake-up, a changed serial or a signal; the caller loops anyway.
    Futex(FWakeSerial, FUTEX_WAIT, Serial, TimeoutMs >= 0 ? &Timeout : nullptr);
  } else {
    pollfd Descriptors[2] = {{FWakeDescriptor, POLLIN, 0}, {BackendDescriptor, POLLIN, 0}};
    while (poll(Descriptors, 2, TimeoutMs) < 0 && errno == EINTR) {
    }
  }
  FSleeping.store(false);
}

void WindowSystem::Invalidate(HWND Window, const TRect* Rect) {
  WindowRecord* Record = Find(Window);
  if (Record == nullptr || Record->Invalid == nullptr || Record->BackBuffer == nullptr) return;
  const int32_t Width = cairo_image_surface_get_width(Record->BackBuffer);
  const int32_t Height = cairo_image_surface_get_height(Record->BackBuffer);
  TRect Area =
      Rect != nullptr ? IntersectRects(*Rect, {0, 0, Width, Height}) : TRect{0, 0, Width, Height};
  if (Area.IsEmpty()) return;
  const cairo_rectangle_int_t Part = RegionRect(Area);
  cairo_region_union_rectangle(Record->Invalid, &Part);
}

void WindowSystem::PaintAll() {
  std::vector<HWND> Dirty;
  for (auto& [Handle, Record] : FWindows)
    if (Record.Control != nullptr && Record.Invalid != nullptr &&
        !cairo_region_is_empty(Record.Invalid))
      Dirty.push_back(Handle);
  for (HWND Handle : Dirty) {
    WindowRecord* Record = Find(Handle);
    if (Record == nullptr || Record->BackBuffer == nullptr || !Record->Control->IsShowing())
      continue;
    cairo_region_t* Region = Record->Invalid;
    Record->Invalid = cairo_region_create();
    const TComponentRef<TWinControl> Control(Record->Control);
    HDC DC = CreateDeviceContext(Record->BackBuffer, {0, 0}, Region);
    try {
      Control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    } catch (...) {
      Application->HandleException(Control.Alive() ? static_cast<TObject*>(Control.Get())
                                                   : Application);
    }
    DeleteDeviceContext(DC);
    std::vector<TRect> Rects = RegionRects(Region);
    cairo_region_destroy(Region);
    Record = Find(Handle);  // painting may have run a nested loop that closed the window
    if (Record == nullptr) continue;
    cairo_surface_flush(Record->BackBuffer);
    if (Record->Native) CurrentBackend()->Present(Handle, Record->BackBuffer, Rects);
    Record->LastPresented = std::move(Rects);
  }
}

void WindowSystem::SetFocus(HWND Window) {
  if (Window == FFocus) return;
  const HWND Old = FFocus;
  FFocus = Window;
  if (Old != 0) {
    TMessage Kill{WM_KILLFOCUS, Window, 0, 0};
    Send(Old, Kill);
  }
  if (Window != 0 && FFocus == Window) {
    TMessage Set{WM_SETFOCUS, Old, 0, 0};
    Send(Window, Set);
  }
}

void WindowSystem::ForgetControl(TControl* Control) {
  if (FHover == Control) FHover = nullptr;
}
