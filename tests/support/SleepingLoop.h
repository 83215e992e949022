#pragma once
// Whether something done on another thread wakes the main thread's message loop while it
// sleeps, for the tests of posts that may leave it asleep.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/Messages.h"
#include "platform/WinApi.h"
#include "platform/backends/headless/Headless.h"
#include "platform/detail/WindowSystem.h"

namespace sleeping_loop {

// One try: Prepare runs on this thread and the queue is emptied; the loop falls asleep in Wait;
// 20 ms after it said so, another thread runs Action, and 100 ms later posts a plain message,
// which wakes the loop in any case. True when the loop woke before that post, that is through
// Action.
inline bool WokeThroughAction(const std::function<void()>& Action,
                              const std::function<void()>& Prepare) {
  using namespace std::chrono_literals;
  if (Prepare) Prepare();
  Headless::RunUntilIdle();
  WindowSystem& System = WindowSystem::Instance();
  const HWND Waker = AllocateHWnd([](TMessage&) {});
  std::atomic<bool> WakerPosted{false};
  std::thread Other([&] {
    while (!System.Queue().Sleeping())
      std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    Action();
    std::this_thread::sleep_for(100ms);
    WakerPosted.store(true);
    PostMessageW(Waker, WM_NULL, 0, 0);
  });
  System.Wait(-1);
  const bool Woke = !WakerPosted.load();
  Other.join();
  Headless::RunUntilIdle();
  DeallocateHWnd(Waker);
  return Woke;
}

// A stall of either thread can give one try the wrong answer (the loop still awake when Action
// runs, or looking only after the plain post), so each question is asked up to three times and
// the answer asked about is taken as soon as it comes: code that never gives it still fails.
inline bool Wakes(const std::function<void()>& Action,
                  const std::function<void()>& Prepare = nullptr) {
  for (int Try = 0; Try < 3; ++Try)
    if (WokeThroughAction(Action, Prepare)) return true;
  return false;
}

inline bool LeavesAsleep(const std::function<void()>& Action,
                         const std::function<void()>& Prepare = nullptr) {
  for (int Try = 0; Try < 3; ++Try)
    if (!WokeThroughAction(Action, Prepare)) return true;
  return false;
}

}  // namespace sleeping_loop
