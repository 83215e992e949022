#pragma once
// The service behind the multimedia timer functions of MmSystem.h. The system's service runs
// real threads on the monotonic clock; a test installs a fake whose clock it moves itself.

#include "platform/MmSystem.h"

class TMultimediaTimer {
 public:
  TMultimediaTimer() = default;
  TMultimediaTimer(const TMultimediaTimer&) = delete;
  TMultimediaTimer& operator=(const TMultimediaTimer&) = delete;
  virtual ~TMultimediaTimer() = default;

  // The contracts are those of the functions of the same names in MmSystem.h.
  virtual MMRESULT GetDevCaps(TIMECAPS* ptc, UINT cbtc) = 0;
  virtual MMRESULT BeginPeriod(UINT uPeriod) = 0;
  virtual MMRESULT EndPeriod(UINT uPeriod) = 0;
  virtual UINT SetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                        UINT fuEvent) = 0;
  virtual MMRESULT KillEvent(UINT uTimerID) = 0;
  virtual DWORD GetTime() = 0;
};

// The service that the MmSystem functions use now.
TMultimediaTimer& CurrentMultimediaTimer();
// Makes Timer the service of the MmSystem functions (null: the system's own) and returns the
// one it replaces. Swap only while no event of the replaced service runs: events stay with
// the service that started them.
TMultimediaTimer* SetMultimediaTimer(TMultimediaTimer* Timer);
// The system's service: one thread per event on CLOCK_MONOTONIC.
TMultimediaTimer& SystemMultimediaTimer();
