#pragma once
// The main thread's queue: messages posted from any thread and input translated from the
// window system, delivered in one FIFO order, and the sleep of a loop that has nothing to do
// with its wake-up.

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/Messages.h"
#include "platform/detail/RingQueue.h"

class Backend;
class WindowTable;
struct pollfd;

class MessageQueue {
 public:
  explicit MessageQueue(WindowTable& Windows);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  static constexpr size_t kPostedLimit = 10000;
  // Any thread. False, queueing nothing, when the window does not exist or the limit is met.
  bool Post(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Any thread. Like Post, but outside the limit of posted messages: for the platform's own
  // notifications, which a queue filled by the program's posts must not hold back. A sender
  // keeps at most one such message waiting, so the queue stays bounded.
  bool PostOutsideLimit(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Any thread. Like Post, but a loop sleeping in Wait is not woken for the message.
  bool PostWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Queues input translated from the window system, in order with posted messages.
  void QueueInput(std::function<void()> Input);
  size_t PendingCount();
  // Delivers the oldest queued item; false when the queue is empty. What its handler throws
  // is reported (see HandlerErrors.h).
  bool DeliverOne();
  // Main thread. The loop takes the backend's events in batches: after a pump, everything then
  // queued (the input just translated and whatever was posted before it) is the batch, which is
  // delivered before the backend is asked again. True when the last batch is delivered, or the
  // queue is empty, so that the loop should pump now.
  void TakeBatch();
  bool BatchDelivered() const { return FBatchLeft == 0; }

  // Wakes a loop that sleeps in Wait. Any thread.
  void WakeUp() {
    FWakeRequested.store(true);
    Wake();
  }
  // Blocks until the backend or a post has something, or the timeout passes (-1: none).
  void Wait(Backend& Events, int TimeoutMs);
  // True while a loop sleeps (or is about to sleep) in Wait. Any thread.
  bool Sleeping() const { return FSleeping.load(); }

 private:
  struct QueuedItem {
    HWND Window = 0;
    TMessage Message;
    std::function<void()> Input;
    bool Counted = false;  // one of the posted messages that the limit counts
  };
  enum class TWake : uint8_t { Loop, None };
  bool Enqueue(HWND Window, const TMessage& Message, bool Counted, TWake Wake);
  void Wake();
  // A post wakes the loop only when it sleeps (or is about to): one system call saved a post.
  void WakeIfSleeping();
  // Empties the eventfd when poll found it readable.
  void DrainWake(const pollfd& WakeDescriptor);
  void DeliverMessage(HWND Window, TMessage& Message);

  WindowTable& FWindows;
  std::mutex FLock;  // guards the queue and the posted count
  RingQueue<QueuedItem> FQueue;
  size_t FPostedCount = 0;
  // A loop with a backend descriptor to watch sleeps in poll and is woken through the eventfd;
  // without one (offscreen, or a backend that cannot give its descriptor) it sleeps on a futex
  // on FWakeSerial, which the kernel wakes faster than a poll.
  int FWakeDescriptor = -1;
  std::atomic<uint32_t> FWakeSerial{0};
  std::atomic<bool> FSleepsOnFutex{false};  // how the current or last Wait sleeps
  std::atomic<bool> FSleeping{false};       // the main thread waits in Wait
  std::atomic<bool> FWakeRequested{false};  // WakeUp was called since the last Wait
  size_t FBatchLeft = 0;                    // main thread: items of the last batch not delivered
};
