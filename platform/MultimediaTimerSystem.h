#pragma once
// The system's multimedia timer service: each event runs on a thread of its own that sleeps
// to absolute deadlines on CLOCK_MONOTONIC with 1 ns timer slack, so periods do not drift and
// wake-ups are as punctual as the kernel allows.

#include <map>
#include <memory>
#include <mutex>

#include "platform/MultimediaTimer.h"

class TSystemMultimediaTimer final : public TMultimediaTimer {
 public:
  // The finest and coarsest event periods, in milliseconds.
  static constexpr UINT PeriodMin = 1;
  static constexpr UINT PeriodMax = 1000000;

  TSystemMultimediaTimer() = default;
  // Stops every event still running and waits for its thread.
  ~TSystemMultimediaTimer() override;

  MMRESULT GetDevCaps(TIMECAPS* ptc, UINT cbtc) override;
  MMRESULT BeginPeriod(UINT uPeriod) override;
  MMRESULT EndPeriod(UINT uPeriod) override;
  UINT SetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                UINT fuEvent) override;
  MMRESULT KillEvent(UINT uTimerID) override;
  DWORD GetTime() override;

 private:
  struct TEvent;
  static void Run(const std::shared_ptr<TEvent>& Event);
  static void Stop(const std::shared_ptr<TEvent>& Event);
  void ReapFinishedLocked();

  std::mutex FLock;  // guards the two tables and FNextId
  std::map<UINT, std::shared_ptr<TEvent>> FEvents;
  std::map<UINT, int> FPeriods;  // period -> timeBeginPeriod calls not yet ended
  UINT FNextId = 1;
};
