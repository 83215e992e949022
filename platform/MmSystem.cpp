/*
 * Forwards each call to the timer installed at that moment, or to the system's when none is. An
 * event must therefore be killed while the timer that started it is still installed.
 */
#include "platform/MmSystem.h"

#include <atomic>

#include "platform/MultimediaTimer.h"

namespace {

std::atomic<TMultimediaTimer*> GInstalledTimer{nullptr};

}  // namespace

TMultimediaTimer& CurrentMultimediaTimer() {
  // Pairs with the release in SetMultimediaTimer: a thread that sees the new pointer also sees the
  // timer's construction.
  TMultimediaTimer* Timer = GInstalledTimer.load(std::memory_order_acquire);
  return Timer != nullptr ? *Timer : SystemMultimediaTimer();
}

// Never returns null: with nothing installed it gives the system timer, and passing that back
// later has the same effect as null.
TMultimediaTimer* SetMultimediaTimer(TMultimediaTimer* Timer) {
  TMultimediaTimer* Previous = GInstalledTimer.exchange(Timer, std::memory_order_acq_rel);
  return Previous != nullptr ? Previous : &SystemMultimediaTimer();
}

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc) {
  return CurrentMultimediaTimer().GetDevCaps(ptc, cbtc);
}

MMRESULT timeBeginPeriod(UINT uPeriod) {
  return CurrentMultimediaTimer().BeginPeriod(uPeriod);
}

MMRESULT timeEndPeriod(UINT uPeriod) {
  return CurrentMultimediaTimer().EndPeriod(uPeriod);
}

UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                  UINT fuEvent) {
  return CurrentMultimediaTimer().SetEvent(uDelay, uResolution, lpTimeProc, dwUser, fuEvent);
}

MMRESULT timeKillEvent(UINT uTimerID) {
  return CurrentMultimediaTimer().KillEvent(uTimerID);
}

DWORD timeGetTime() {
  return CurrentMultimediaTimer().GetTime();
}
