#include "platform/MultimediaTimerSystem.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

namespace {

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, and its condition-variable waits
// sleep on that clock to an absolute time.
using TClock = std::chrono::steady_clock;

// A stall longer than this (a suspended machine, a stopped process) restarts the schedule
// from now instead of firing every missed period in a burst.
constexpr auto MaxCatchUp = std::chrono::seconds(1);

// Sleeps until Deadline unless Word is no longer 0 or a wake-up on Word comes first; true when
// the deadline was reached. One system call, with no lock to take again afterwards: a
// condition variable's wait costs a second system call per tick, because the mutex it takes
// back is marked as contended and its next unlock wakes the kernel.
bool SleepUntil(std::atomic<uint32_t>& Word, TClock::time_point Deadline) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  const auto Since = Deadline.time_since_epoch();
  const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Since);
  const timespec Absolute{static_cast<time_t>(Seconds.count()),
                          static_cast<long>((Since - Seconds).count())};
  // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, steady_clock's clock.
  const long Result =
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
              0u, &Absolute, nullptr, FUTEX_BITSET_MATCH_ANY);
  return Result != 0 && errno == ETIMEDOUT;
}

void WakeSleeper(std::atomic<uint32_t>& Word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX,
          nullptr, nullptr, 0);
}

}  // namespace

struct TSystemMultimediaTimer::TEvent {
  UINT Id = 0;
  std::chrono::nanoseconds Period{0};
  TClock::time_point Start;
  LPTIMECALLBACK Proc = nullptr;
  DWORD_PTR User = 0;
  bool Periodic = false;

  std::atomic<uint32_t> Stopping{0};  // 1 once stopped; the word the thread sleeps on
  std::atomic<bool> Finished{false};  // a one-shot event has fired and its thread is ending
  std::thread Thread;
};

TMultimediaTimer& SystemMultimediaTimer() {
  static TSystemMultimediaTimer Instance;
  return Instance;
}

TSystemMultimediaTimer::~TSystemMultimediaTimer() {
  std::map<UINT, std::shared_ptr<TEvent>> Events;
  {
    std::lock_guard Guard(FLock);
    Events.swap(FEvents);
  }
  for (auto& [Id, Event] : Events)
    Stop(Event);
}

MMRESULT TSystemMultimediaTimer::GetDevCaps(TIMECAPS* ptc, UINT cbtc) {
  if (ptc == nullptr || cbtc != sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  ptc->wPeriodMin = PeriodMin;
  ptc->wPeriodMax = PeriodMax;
  return TIMERR_NOERROR;
}

// The event threads always sleep with 1 ns slack, so a raised resolution changes nothing on
// this system; the calls are still counted so that an unmatched timeEndPeriod is reported.
MMRESULT TSystemMultimediaTimer::BeginPeriod(UINT uPeriod) {
  if (uPeriod < PeriodMin || uPeriod > PeriodMax) return TIMERR_NOCANDO;
  std::lock_guard Guard(FLock);
  ++FPeriods[uPeriod];
  return TIMERR_NOERROR;
}

MMRESULT TSystemMultimediaTimer::EndPeriod(UINT uPeriod) {
  std::lock_guard Guard(FLock);
  auto It = FPeriods.find(uPeriod);
  if (It == FPeriods.end()) return TIMERR_NOCANDO;
  if (--It->second == 0) FPeriods.erase(It);
  return TIMERR_NOERROR;
}

UINT TSystemMultimediaTimer::SetEvent(UINT uDelay, UINT /*uResolution*/, LPTIMECALLBACK lpTimeProc,
                                      DWORD_PTR dwUser, UINT fuEvent) {
  // The schedule starts at the call, before any set-up, so that the deadlines a caller
  // computes from its own clock reading match those the thread keeps.
  const TClock::time_point Start = TClock::now();
  constexpr UINT KnownFlags = TIME_PERIODIC | TIME_KILL_SYNCHRONOUS;
  if (uDelay < PeriodMin || uDelay > PeriodMax || lpTimeProc == nullptr ||
      (fuEvent & ~KnownFlags) != 0) {
    return 0;
  }
  auto Event = std::make_shared<TEvent>();
  Event->Period = std::chrono::milliseconds(uDelay);
  Event->Start = Start;
  Event->Proc = lpTimeProc;
  Event->User = dwUser;
  Event->Periodic = (fuEvent & TIME_PERIODIC) != 0;

  std::lock_guard Guard(FLock);
  ReapFinishedLocked();
  UINT Id = FNextId++;
  while (Id == 0 || FEvents.contains(Id))
    Id = FNextId++;
  Event->Id = Id;
  // The thread starts under FLock, so a KillEvent of this identifier from another thread
  // cannot find the event before its thread exists.
  Event->Thread = std::thread([Event] { Run(Event); });
  FEvents.emplace(Id, Event);
  return Id;
}

MMRESULT TSystemMultimediaTimer::KillEvent(UINT uTimerID) {
  std::shared_ptr<TEvent> Event;
  {
    std::lock_guard Guard(FLock);
    auto It = FEvents.find(uTimerID);
    if (It == FEvents.end()) return MMSYSERR_INVALPARAM;
    Event = std::move(It->second);
    FEvents.erase(It);
  }
  Stop(Event);
  return TIMERR_NOERROR;
}

DWORD TSystemMultimediaTimer::GetTime() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  const uint64_t Milliseconds =
      static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(Milliseconds);  // wraps modulo 2^32 by design
}

void TSystemMultimediaTimer::Run(const std::shared_ptr<TEvent>& Event) {
  // The default slack of 50 us would be added to every wake-up of a 1 ms schedule.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  pthread_setname_np(pthread_self(), "mmtimer");

  TClock::time_point Deadline = Event->Start + Event->Period;
  for (;;) {
    // A signal or a spurious wake-up sleeps again to the same deadline.
    while (!SleepUntil(Event->Stopping, Deadline)) {
      if (Event->Stopping.load()) return;
    }
    if (Event->Stopping.load()) return;
    Event->Proc(Event->Id, 0, Event->User, 0, 0);
    if (!Event->Periodic) {
      Event->Finished.store(true);
      return;
    }
    // The next deadline follows from the last one, not from the time of the call, so the
    // schedule keeps its phase; periods missed in a short stall fire at once.
    Deadline += Event->Period;
    const TClock::time_point Now = TClock::now();
    if (Now - Deadline > MaxCatchUp) Deadline = Now + Event->Period;
  }
}

void TSystemMultimediaTimer::Stop(const std::shared_ptr<TEvent>& Event) {
  Event->Stopping.store(1);
  WakeSleeper(Event->Stopping);
  // From the event's own callback the thread cannot wait for itself: the callback in
  // progress is the last, and the thread ends on its own when it returns.
  if (Event->Thread.get_id() == std::this_thread::get_id()) {
    Event->Thread.detach();
  } else if (Event->Thread.joinable()) {
    Event->Thread.join();
  }
}

void TSystemMultimediaTimer::ReapFinishedLocked() {
  std::vector<std::shared_ptr<TEvent>> Finished;
  for (auto It = FEvents.begin(); It != FEvents.end();) {
    if (It->second->Finished.load()) {
      Finished.push_back(std::move(It->second));
      It = FEvents.erase(It);
    } else {
      ++It;
    }
  }
  // A finished thread has returned from its callback, so joining it does not wait on it.
  for (auto& Event : Finished)
    Stop(Event);
}
