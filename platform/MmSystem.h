#pragma once
// The multimedia timer functions in the manner of the desktop's winmm: a millisecond counter,
// timer resolution periods and periodic or one-shot callbacks on a thread of the timer
// service. Each function forwards to the multimedia timer installed by SetMultimediaTimer
// (MultimediaTimer.h), the system's own unless a test put a fake in its place.

#include <cstdint>

#include "platform/System.h"

using MMRESULT = uint32_t;
using DWORD_PTR = uintptr_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT TIMERR_BASE = 96;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = TIMERR_BASE + 1;
inline constexpr MMRESULT TIMERR_STRUCT = TIMERR_BASE + 33;

// Flags of timeSetEvent: a one-shot or periodic event, delivered by calling the function.
inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
// Accepted for compatibility: timeKillEvent always waits for a running callback.
inline constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

// The finest and coarsest periods, in milliseconds, that timeSetEvent accepts.
struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
using TTimeCaps = TIMECAPS;

// Called on the timer service's thread with the event's identifier, 0, the user data given to
// timeSetEvent and two reserved zeros.
using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                                DWORD_PTR dw2);

// Fills ptc; cbtc must be sizeof(TIMECAPS) (8). TIMERR_NOERROR on success.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);
// Raises the timer resolution to uPeriod ms until the matching timeEndPeriod. Periods outside
// the device's range give TIMERR_NOCANDO.
MMRESULT timeBeginPeriod(UINT uPeriod);
// Gives back one timeBeginPeriod of the same value; TIMERR_NOCANDO when none is in force.
MMRESULT timeEndPeriod(UINT uPeriod);
// Starts an event that calls lpTimeProc after uDelay ms and, with TIME_PERIODIC, every uDelay
// ms after that, on deadlines that do not drift. uResolution is accepted and ignored: the
// service always runs at its finest resolution. Returns a non-zero identifier, or 0 when the
// delay is out of range, the callback is null or the flags are unknown. Any thread.
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                  UINT fuEvent);
// Stops an event. Returns only when no callback of that event is running or will run, except
// when called from the event's own callback, which returns at once (the callback in progress
// is the last). MMSYSERR_INVALPARAM for an identifier that names no running event.
MMRESULT timeKillEvent(UINT uTimerID);
// Milliseconds of a monotonic clock, modulo 2^32. Any thread.
DWORD timeGetTime();
