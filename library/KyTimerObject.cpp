#include "library/KyTimerObject.h"

#include <cmath>
#include <limits>
#include <thread>

#include "library/KyTimer.h"
#include "platform/MmSystem.h"

namespace {

// The one clock of the timer objects: the multimedia millisecond counter.
Cardinal Clock() {
  return timeGetTime();
}

static_assert(std::numeric_limits<long double>::digits == 64,
              "FPS rounding needs the x87 extended format (64-bit mantissa) for long double");

}  // namespace

std::optional<Cardinal> IntervalForFPS(double Value) {
  // Invalid operations are not trapped on this platform, so NaN is ignored like a negative
  // rate instead of raising.
  if (std::isnan(Value) || Value < 0) return std::nullopt;
  constexpr double MinFPS = 1.0 / 65535;  // 1.5259021896696422e-05
  if (Value < MinFPS) {
    Value = MinFPS;
  } else if (Value > 1000) {
    Value = 1000;
  }
  const long double Quotient = 1000.0L / static_cast<long double>(Value);
  // Explicit half-to-even, so that a rounding mode changed elsewhere cannot alter the result.
  long double Whole = std::floor(Quotient);
  const long double Fraction = Quotient - Whole;
  if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(Whole, 2.0L) != 0)) Whole += 1;
  return static_cast<Cardinal>(Whole);
}

TKyTimerObject::TKyTimerObject() : FLastTickCount(Clock()) {}

void TKyTimerObject::SetEnabled(bool Value) {
  if (FEnabled.exchange(Value, std::memory_order_relaxed) == Value) return;
  FExecBase.store(FExecCount.load(std::memory_order_acquire), std::memory_order_release);
  if (Value) FLastTickCount.store(Clock(), std::memory_order_relaxed);
  ScheduleChanged();
}

double TKyTimerObject::FPS() const {
  const Cardinal Value = Interval();
  return Value == 0 ? 0.0 : 1000.0 / Value;
}

void TKyTimerObject::SetFPS(double Value) {
  if (const auto NewInterval = IntervalForFPS(Value)) {
    FInterval.store(*NewInterval, std::memory_order_relaxed);
    ScheduleChanged();
  }
}

void TKyTimerObject::SetInterval(Cardinal Value) {
  if (FInterval.exchange(Value, std::memory_order_relaxed) == Value) return;
  FLastTickCount.store(Clock(), std::memory_order_relaxed);
  ScheduleChanged();
}

namespace {

class THandlerGuard {
 public:
  explicit THandlerGuard(std::atomic_flag& Lock) : FLock(Lock) {
    while (FLock.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  ~THandlerGuard() { FLock.clear(std::memory_order_release); }
  THandlerGuard(const THandlerGuard&) = delete;
  THandlerGuard& operator=(const THandlerGuard&) = delete;

 private:
  std::atomic_flag& FLock;
};

}  // namespace

std::shared_ptr<const TNotifyEvent> TKyTimerObject::Handler() const {
  THandlerGuard Guard(FOnTimerLock);
  return FOnTimer;
}

TNotifyEvent TKyTimerObject::OnTimer() const {
  const auto Current = Handler();
  return Current ? *Current : TNotifyEvent();
}

void TKyTimerObject::SetOnTimer(TNotifyEvent Value) {
  auto New = Value ? std::make_shared<const TNotifyEvent>(std::move(Value)) : nullptr;
  {
    THandlerGuard Guard(FOnTimerLock);
    FOnTimer.swap(New);
    FHandler.store(FOnTimer.get(), std::memory_order_seq_cst);
  }
  ScheduleChanged();
  // New now holds the old handler and outlives the guard: a handler whose captures do work
  // when destroyed never runs it under the lock. A pass may be running it without a copy.
  if (New != nullptr && FMgr != nullptr) FMgr->RetireHandler(std::move(New));
}

void TKyTimerObject::ScheduleChanged() {
  if (FMgr != nullptr) FMgr->FScheduleChanged.store(true, std::memory_order_release);
}

void TKyTimerObject::DoTimer() {
  CountFiring();
  CallHandlerCopy();
  TestRepeatLimit();
}

void TKyTimerObject::EndAtRepeatLimit(Cardinal Limit) {
  if (ExecCount() >= Limit) SetEnabled(false);
}

void TKyTimerObject::CallHandlerCopy() {
  // Held for the call, so a handler replaced meanwhile stays alive until it returns.
  if (const auto Current = Handler()) (*Current)(this);
}
