#pragma once
// A multimedia timer service for tests: its clock moves only when the test moves it, its
// events fire on the thread that moves it, every call is recorded, and any kind of call can
// be made to fail.

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include "platform/MultimediaTimer.h"

enum class TMmCall : uint8_t { GetDevCaps, BeginPeriod, EndPeriod, SetEvent, KillEvent };

struct TMmCallRecord {
  TMmCall Call;
  UINT Arg;  // the period, the delay, or the event's identifier; 0 for GetDevCaps
  friend bool operator==(const TMmCallRecord&, const TMmCallRecord&) = default;
};

class TFakeMultimediaTimer final : public TMultimediaTimer {
 public:
  explicit TFakeMultimediaTimer(DWORD Now = 0) : FNow(Now) {}

  MMRESULT GetDevCaps(TIMECAPS* ptc, UINT cbtc) override;
  MMRESULT BeginPeriod(UINT uPeriod) override;
  MMRESULT EndPeriod(UINT uPeriod) override;
  UINT SetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                UINT fuEvent) override;
  MMRESULT KillEvent(UINT uTimerID) override;
  DWORD GetTime() override { return FNow.load(std::memory_order_relaxed); }

  // Sets the clock without firing anything; deadlines keep their values.
  void SetTime(DWORD Now) { FNow.store(Now, std::memory_order_relaxed); }
  // Moves the clock forward one millisecond at a time and, at each step, calls the events
  // whose deadline it reaches, in the order they were set, on the calling thread.
  void Advance(DWORD Milliseconds);
  // Calls every running event once, in the order they were set, without moving the clock.
  void FireAll();

  // While set, calls of that kind fail: SetEvent returns 0, the others TIMERR_NOCANDO. A
  // failing call changes nothing but is still recorded.
  void SetFailing(TMmCall Call, bool Failing);
  // What GetDevCaps reports; {1, 1000000} unless changed.
  void SetDevCaps(TIMECAPS Caps);

  std::vector<TMmCallRecord> Calls() const;
  int CallCount(TMmCall Call) const;
  void ClearCalls();
  // Events set and not yet killed (one-shot events leave when they fire).
  std::size_t RunningEvents() const;
  // timeBeginPeriod calls not yet matched by timeEndPeriod, over all periods.
  int PeriodsInForce() const;

 private:
  struct TEvent {
    UINT Delay;
    DWORD Due;
    LPTIMECALLBACK Proc;
    DWORD_PTR User;
    bool Periodic;
  };
  bool FailsLocked(TMmCall Call, UINT Arg);
  // Calls the events due at the current time, or all of them; a callback may set or kill
  // events, including its own.
  void FireEvents(bool OnlyDue);

  std::atomic<DWORD> FNow;
  mutable std::mutex FLock;        // guards everything below
  std::map<UINT, TEvent> FEvents;  // identifiers grow, so the map keeps the order of setting
  std::map<UINT, int> FPeriods;
  std::vector<TMmCallRecord> FCalls;
  unsigned FFailing = 0;  // one bit per TMmCall
  TIMECAPS FCaps{1, 1000000};
  UINT FNextId = 1;
};
