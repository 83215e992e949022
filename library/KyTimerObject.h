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
// that is replaced while it runs finishes on the old one: a pass calls it without copying it,
// and the manager keeps a replaced handler until no pass can be running it.
class TKyTimerObject : public TObject {
 public:
  // Enabled, Interval 1000, RepeatCount 0, SyncEvent True, no handler; the first period
  // begins now (timeGetTime).
  TKyTimerObject();
  ~TKyTimerObject() override = default;
  TKyTimerObject(const TKyTimerObject&) = delete;
  TKyTimerObject& operator=(const TKyTimerObject&) = delete;

  // Measured rate of the last period: 1000 / its length in ms; 0 until the first firing.
  double ActualFPS() const {
    const Cardinal Period = FLastPeriod.load(std::memory_order_relaxed);
    return Period == 0 ? 0.0 : 1000.0 / static_cast<double>(Period);
  }
  // Firings since Enabled last changed, modulo 2^32.
  Cardinal ExecCount() const {
    // The count at the last change of Enabled is subtracted: a base moved meanwhile means
    // another thread changed Enabled between the reads, and they are made again.
    for (;;) {
      const Cardinal Base = FExecBase.load(std::memory_order_acquire);
      const Cardinal Count = FExecCount.load(std::memory_order_acquire);
      if (FExecBase.load(std::memory_order_acquire) == Base) return Count - Base;
    }
  }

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
  // Passes of the manager run one at a time, and only they count firings, except a call of
  // an object that no manager lists (or from outside a pass), which must not race with a pass.
  // Called from outside a pass, it calls a copy of the handler; the manager's passes take the
  // same steps through FireInPass.
  virtual void DoTimer();

 private:
  friend class TKyTimerMgr;

  // The rest of the tick step for an object whose Interval has elapsed: the handler test and
  // the bookkeeping of the firing.
  bool BeginFiring(Cardinal Now) {
    if (!HasHandler()) return false;
    RecordFiring(Now);
    return true;
  }
  void RecordFiring(Cardinal Now) {
    // Read again: another thread may have begun a new period since the due test; a zero
    // difference reads as an ActualFPS of 0.
    FLastPeriod.store(Now - LastTickCount(), std::memory_order_relaxed);
    FLastTickCount.store(Now, std::memory_order_relaxed);
  }
  // The fire step of DoTimer as a pass of the manager takes it, calling Handler, the handler
  // that the pass read after counting itself as running, in place: the manager keeps a
  // replaced handler alive until no counted pass remains (TKyTimerMgr::RetireHandler). The
  // manager's AddTimer makes every listed object, always of this class, so the pass calls
  // this without a virtual dispatch, and a firing costs no call of its own but the handler's.
  void FireInPass(const TNotifyEvent* Handler) {
    CountFiring();
    if (Handler != nullptr) (*Handler)(this);
    TestRepeatLimit();
  }
  const TNotifyEvent* CurrentHandler() const { return FHandler.load(std::memory_order_acquire); }
  void CountFiring() {
    FExecCount.store(FExecCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  void TestRepeatLimit() {
    const Cardinal Limit = RepeatCount();
    if (Limit != 0) EndAtRepeatLimit(Limit);
  }
  // Out of line, so that a firing without a limit keeps nothing for it across the handler call.
  void EndAtRepeatLimit(Cardinal Limit);
  // Tells the manager that this timer may now be due earlier than its last pass found, so
  // that the next pass looks at every timer again.
  void ScheduleChanged();

  // The fields that a firing reads and writes come first and together (24 bytes after the
  // table pointer, which a pass does not read), so that a firing mostly touches one cache line
  // of the object.
  std::atomic<Cardinal> FLastTickCount;
  // The length of the last period in ms, of which ActualFPS is 1000 / it, computed when read
  // rather than at every firing; 0: no firing yet, or one that measured no time.
  std::atomic<Cardinal> FLastPeriod{0};
  // Firings ever made, written only by the fire step (a load and a store: passes run one at a
  // time), and their number at the last change of Enabled, written only by the Enabled
  // accessor: the two writers never write the same word, so a firing needs no
  // read-modify-write and a reset made during one is never lost.
  std::atomic<Cardinal> FExecCount{0};
  std::atomic<Cardinal> FRepeatCount{0};
  // FOnTimer's target, which a pass calls without copying FOnTimer (the manager keeps a
  // replaced handler alive until no pass can still be running it, TKyTimerMgr::RetireHandler),
  // and which the passes' due tests read, without the lock, to know whether there is a
  // handler. Written under FOnTimerLock with FOnTimer.
  std::atomic<const TNotifyEvent*> FHandler{nullptr};
  std::atomic<Cardinal> FExecBase{0};
  std::atomic<Cardinal> FInterval{1000};
  // Set by the manager, under its list lock, when the object was deleted during a pass: it
  // no longer fires and is freed when the pass ends.
  bool FDeletePending = false;
  std::atomic<bool> FEnabled{true};
  std::atomic<bool> FSyncEvent{true};
  // A spin lock held only to copy or replace FOnTimer, never while a handler runs: a mutex
  // would double the object's size, and a pass over many objects is bound by memory.
  mutable std::atomic_flag FOnTimerLock;
  std::shared_ptr<const TNotifyEvent> FOnTimer;  // null when unassigned; under FOnTimerLock
  // The manager that lists the object, set once by it; null for an object of no manager.
  TKyTimerMgr* FMgr = nullptr;

  // The fire step's handler call outside a pass, on a copy of the handler.
  void CallHandlerCopy();
  std::shared_ptr<const TNotifyEvent> Handler() const;
  bool HasHandler() const { return CurrentHandler() != nullptr; }
};
