#pragma once
// One scheduled, repeating callback of the timer service. The manager (KyTimer.h) owns every
// timer object and applies the tick step to each on every pass; the object has no clock,
// thread or list of its own.

#include <atomic>
#include <memory>
#include <optional>

#include "platform/System.h"

class TKyTimerMgr;

// The Interval that an FPS write stores: the rate clamped to 1/65535 .. 1000, then 1000 / rate
// in extended precision rounded half to even. Empty for a negative rate or NaN, which leave
// Interval as it is.
std::optional<Cardinal> IntervalForFPS(double Value);

// Property accessors may run on any thread while a pass of the other thread runs the tick
// step: every field is atomic, except the handler, which a small lock of its own guards, so
// no value is ever seen half-written; the accessors take no lock of the manager. A handler
// that is replaced while it runs finishes on the old one.
class TKyTimerObject : public TObject {
 public:
  // Enabled, Interval 1000, RepeatCount 0, SyncEvent True, no handler; the first period
  // begins now (timeGetTime).
  TKyTimerObject();
  ~TKyTimerObject() override = default;
  TKyTimerObject(const TKyTimerObject&) = delete;
  TKyTimerObject& operator=(const TKyTimerObject&) = delete;

  // Measured rate of the last period: 1000 / its length in ms; 0 until the first firing.
  double ActualFPS() const { return FActualFPS.load(std::memory_order_relaxed); }
  // Firings since Enabled last changed, modulo 2^32.
  Cardinal ExecCount() const { return FExecCount.load(std::memory_order_relaxed); }

  bool Enabled() const { return FEnabled.load(std::memory_order_relaxed); }
  // A change sets ExecCount to 0; enabling also begins a new period now.
  void SetEnabled(bool Value);

  // 1000 / Interval, or 0 when Interval is 0. Never stored.
  double FPS() const;
  // Stores IntervalForFPS(Value) into Interval without beginning a new period: the new
  // Interval is measured from the start of the period in progress.
  void SetFPS(double Value);

  Cardinal Interval() const { return FInterval.load(std::memory_order_relaxed); }
  // A different value begins a new period now, also while disabled.
  void SetInterval(Cardinal Value);

  TNotifyEvent OnTimer() const;
  // Called at each firing with this object (not a component that wraps it) as Sender.
  void SetOnTimer(TNotifyEvent Value);

  Cardinal RepeatCount() const { return FRepeatCount.load(std::memory_order_relaxed); }
  // Firings after which the timer disables itself, tested after each firing; 0: no limit.
  void SetRepeatCount(Cardinal Value) { FRepeatCount.store(Value, std::memory_order_relaxed); }

  // True: fires in the main thread's pass; False: in the pass on the timer thread.
  bool SyncEvent() const { return FSyncEvent.load(std::memory_order_relaxed); }
  void SetSyncEvent(bool Value) {
    FSyncEvent.store(Value, std::memory_order_relaxed);
    ScheduleChanged();
  }

  // Counter value at which the current period began.
  Cardinal LastTickCount() const { return FLastTickCount.load(std::memory_order_relaxed); }

  // The due test and bookkeeping of one pass at counter value Now (Sync: the main thread's
  // pass). When the timer is enabled, of this pass's kind, has a non-zero Interval that has
  // fully elapsed (modulo 2^32) and has a handler, records ActualFPS, begins the next period
  // at Now and returns true: the caller then runs DoTimer inside its exception guard.
  // Otherwise changes nothing and returns false. Reads no clock and allocates nothing.
  bool TickStep(Cardinal Now, bool Sync) {
    // Inline, since a pass makes these tests for every listed object; most fail here.
    if (!Enabled() || SyncEvent() != Sync) return false;
    const Cardinal Period = Interval();
    if (Period == 0 || Now - LastTickCount() < Period) return false;
    return BeginFiring(Now);
  }

  // Whether the tick step at Now, in a pass of the given kind, would fire the timer; changes
  // nothing. Reads no clock and allocates nothing.
  bool IsDue(Cardinal Now, bool Sync) const {
    if (!Enabled() || SyncEvent() != Sync) return false;
    const Cardinal Period = Interval();
    return Period != 0 && Now - LastTickCount() >= Period && HasHandler();
  }

  // Milliseconds from Now until the tick step of a pass of the timer's kind would fire it: 0
  // when it would fire now, kNeverDue while it is disabled, has an Interval of 0 or has no
  // handler. Valid until one of the setters runs (which tells the manager).
  static constexpr Cardinal kNeverDue = ~Cardinal{0};
  Cardinal DueIn(Cardinal Now) const {
    const Cardinal Period = Interval();
    if (!Enabled() || Period == 0 || !HasHandler()) return kNeverDue;
    const Cardinal Elapsed = Now - LastTickCount();
    return Elapsed >= Period ? 0 : Period - Elapsed;
  }

  // The fire step: counts the firing, calls the handler, then disables the timer when
  // RepeatCount is reached. An exception from the handler passes out before the limit test.
  virtual void DoTimer();

 private:
  friend class TKyTimerMgr;

  // The rest of the tick step for an object whose Interval has elapsed: the handler test and
  // the bookkeeping of the firing.
  bool BeginFiring(Cardinal Now);
  // Tells the manager that this timer may now be due earlier than its last pass found, so
  // that the next pass looks at every timer again.
  void ScheduleChanged() {
    if (FScheduleChanged != nullptr) FScheduleChanged->store(true, std::memory_order_release);
  }

  std::atomic<double> FActualFPS{0.0};
  std::atomic<bool> FEnabled{true};
  // Set by the manager, under its list lock, when the object was deleted during a pass: it
  // no longer fires and is freed when the pass ends. Beside the fields every pass reads.
  bool FDeletePending = false;
  // A spin lock held only to copy or replace FOnTimer, never while a handler runs: a mutex
  // would double the object's size, and a pass over many objects is bound by memory.
  mutable std::atomic_flag FOnTimerLock;
  std::atomic<Cardinal> FExecCount{0};
  std::atomic<Cardinal> FInterval{1000};
  std::atomic<Cardinal> FLastTickCount;
  std::shared_ptr<const TNotifyEvent> FOnTimer;  // null when unassigned; under FOnTimerLock
  std::atomic<Cardinal> FRepeatCount{0};
  std::atomic<bool> FSyncEvent{true};
  // Whether FOnTimer is set, readable without the lock by the passes' due tests; written under
  // FOnTimerLock with FOnTimer.
  std::atomic<bool> FHasHandler{false};
  // The manager's flag, set once by the manager that lists the object; null for an object of
  // no manager.
  std::atomic<bool>* FScheduleChanged = nullptr;

  std::shared_ptr<const TNotifyEvent> Handler() const;
  bool HasHandler() const { return FHasHandler.load(std::memory_order_acquire); }
};
