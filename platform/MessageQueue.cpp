#include "platform/detail/MessageQueue.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/LoopHook.h"
#include "platform/detail/Backend.h"
#include "platform/detail/HandlerErrors.h"
#include "platform/detail/WindowTable.h"

MessageQueue::MessageQueue(WindowTable& Windows)
    : FWindows(Windows), FWakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MessageQueue::~MessageQueue() {
  if (FWakeDescriptor >= 0) close(FWakeDescriptor);
}

bool MessageQueue::Post(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, true, TWake::Loop);
}

bool MessageQueue::PostOutsideLimit(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, false, TWake::Loop);
}

bool MessageQueue::PostWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return Enqueue(Window, {Msg, WParam, LParam, 0}, true, TWake::None);
}

// A window destroyed between the look at the table and the push is no harm: delivery finds it
// gone and drops the message, as it does for every message posted before a window went away.
bool MessageQueue::Enqueue(HWND Window, const TMessage& Message, bool Counted, TWake Wake) {
  if (!FWindows.Exists(Window)) return false;
  {
    std::lock_guard Guard(FLock);
    if (Counted && FPostedCount >= kPostedLimit) return false;
    QueuedItem Item;
    Item.Window = Window;
    Item.Message = Message;
    Item.Counted = Counted;
    FQueue.push_back(std::move(Item));
    if (Counted) ++FPostedCount;
  }
  if (Wake == TWake::Loop) WakeIfSleeping();
  return true;
}

void MessageQueue::QueueInput(std::function<void()> Input) {
  {
    std::lock_guard Guard(FLock);
    QueuedItem Item;
    Item.Input = std::move(Input);
    FQueue.push_back(std::move(Item));
  }
  WakeIfSleeping();
}

size_t MessageQueue::PendingCount() {
  std::lock_guard Guard(FLock);
  return FQueue.size();
}

void MessageQueue::WakeIfSleeping() {
  if (FSleeping.load()) Wake();
}

namespace {

long Futex(std::atomic<uint32_t>& Word, int Operation, uint32_t Value, const timespec* Timeout) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), Operation | FUTEX_PRIVATE_FLAG,
                 Value, Timeout, nullptr, 0);
}

}  // namespace

void MessageQueue::Wake() {
  if (FSleepsOnFutex.load()) {
    FWakeSerial.fetch_add(1);
    Futex(FWakeSerial, FUTEX_WAKE, INT_MAX, nullptr);
  } else if (FWakeDescriptor >= 0) {
    const uint64_t One = 1;
    [[maybe_unused]] ssize_t Written = write(FWakeDescriptor, &One, sizeof One);
  }
}

void MessageQueue::DrainWake(const pollfd& WakeDescriptor) {
  if ((WakeDescriptor.revents & POLLIN) == 0) return;
  uint64_t Drained;
  [[maybe_unused]] ssize_t Read = read(FWakeDescriptor, &Drained, sizeof Drained);
}

void MessageQueue::TakeBatch() {
  std::lock_guard Guard(FLock);
  FBatchLeft = FQueue.size();
}

bool MessageQueue::DeliverOne() {
  QueuedItem Item;
  {
    std::lock_guard Guard(FLock);
    if (FQueue.empty()) {
      FBatchLeft = 0;
      return false;
    }
    Item = std::move(FQueue.front());
    FQueue.pop_front();
    if (Item.Counted) --FPostedCount;
    if (FBatchLeft != 0) --FBatchLeft;
  }
  if (Item.Input) {
    try {
      Item.Input();
    } catch (...) {
      ReportHandlerError(nullptr);
    }
  } else {
    DeliverMessage(Item.Window, Item.Message);
  }
  return true;
}

void MessageQueue::DeliverMessage(HWND Window, TMessage& Message) {
  WindowRecord* Record = FWindows.Find(Window);
  if (Record == nullptr) return;  // the window went away after the post
  // The handler that threw may have deleted its window's owner first: the report then names
  // no sender.
  const TComponentRef<TComponent> Owner(
      Record->Receiver != nullptr ? Record->Receiver->ReceiverComponent() : nullptr);
  try {
    WindowTable::CallProcedure(*Record, Message);
  } catch (...) {
    ReportHandlerError(Owner.Get());
  }
}

// The flag is raised before the queue is looked at, and a post looks at the flag after it
// queued: either the loop sees the message, or the post sees the flag and wakes it. On the
// futex the serial is read before the queue is looked at, so a wake-up that comes after the
// look changes it and the futex does not sleep. The eventfd is drained before the queue is
// looked at rather than after waking, which keeps a system call off the path from a post to
// its delivery; an explicit wake-up (a request to quit, say) is remembered by a flag of its
// own, so draining cannot lose it.
void MessageQueue::Wait(Backend& Events, int TimeoutMs) {
  const int BackendDescriptor = Events.EventDescriptor();
  TLoopHook* const Guest = CurrentLoopHook();
  const bool OnFutex = BackendDescriptor < 0 && Guest == nullptr;
  FSleepsOnFutex.store(OnFutex);
  FSleeping.store(true);
  const uint32_t Serial = FWakeSerial.load();
  if (FWakeRequested.exchange(false) || PendingCount() != 0 || Events.HasQueuedEvents()) {
    FSleeping.store(false);
    return;
  }
  if (OnFutex) {
    timespec Timeout{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000000L};
    // Returns early on a wake-up, a changed serial or a signal; the caller loops anyway.
    Futex(FWakeSerial, FUTEX_WAIT, Serial, TimeoutMs >= 0 ? &Timeout : nullptr);
  } else if (Guest == nullptr) {
    pollfd Descriptors[2] = {{FWakeDescriptor, POLLIN, 0}, {BackendDescriptor, POLLIN, 0}};
    while (poll(Descriptors, 2, TimeoutMs) < 0 && errno == EINTR) {
    }
    DrainWake(Descriptors[0]);
  } else {
    // The guest's descriptors join the loop's; a backend without one is left out (poll
    // ignores a negative descriptor).
    std::vector<pollfd> Descriptors{{FWakeDescriptor, POLLIN, 0}, {BackendDescriptor, POLLIN, 0}};
    const size_t First = Descriptors.size();
    Guest->BeforeSleep(Descriptors, TimeoutMs);
    while (poll(Descriptors.data(), Descriptors.size(), TimeoutMs) < 0 && errno == EINTR) {
    }
    DrainWake(Descriptors[0]);
    Guest->AfterSleep(Descriptors, First);
  }
  FSleeping.store(false);
}
