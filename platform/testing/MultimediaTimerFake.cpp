/*
 * Simulates a timer service whose clock stands still until a test moves it. Service calls other
 * than GetTime go through FailsLocked under FLock, which records them and decides whether they
 * fail. SetEvent stores a deadline on the fake clock; Advance and FireAll hand over to FireEvents,
 * which runs the callbacks with the lock released.
 */
#include "platform/testing/MultimediaTimerFake.h"

#include <algorithm>

namespace {

unsigned Bit(TMmCall Call) {
  return 1u << static_cast<unsigned>(Call);
}

// Whether the clock has reached Due, across the wrap of the counter.
bool Reached(DWORD Now, DWORD Due) {
  // The unsigned difference is read as signed: with Due 5, a Now of 0xFFFFFFFE gives -7, not
  // reached, and 5 gives 0, reached. This holds while the two lie less than 2^31 ms apart.
  return static_cast<int32_t>(Now - Due) >= 0;
}

}  // namespace

// The caller holds FLock. Recording comes before any argument check, so rejected calls are listed
// too.
bool TFakeMultimediaTimer::FailsLocked(TMmCall Call, UINT Arg) {
  FCalls.push_back({Call, Arg});
  return (FFailing & Bit(Call)) != 0;
}

MMRESULT TFakeMultimediaTimer::GetDevCaps(TIMECAPS* ptc, UINT cbtc) {
  std::lock_guard Guard(FLock);
  if (FailsLocked(TMmCall::GetDevCaps, 0)) return TIMERR_NOCANDO;
  if (ptc == nullptr || cbtc != sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  *ptc = FCaps;
  return TIMERR_NOERROR;
}

MMRESULT TFakeMultimediaTimer::BeginPeriod(UINT uPeriod) {
  std::lock_guard Guard(FLock);
  if (FailsLocked(TMmCall::BeginPeriod, uPeriod)) return TIMERR_NOCANDO;
  if (uPeriod < FCaps.wPeriodMin || uPeriod > FCaps.wPeriodMax) return TIMERR_NOCANDO;
  ++FPeriods[uPeriod];
  return TIMERR_NOERROR;
}

MMRESULT TFakeMultimediaTimer::EndPeriod(UINT uPeriod) {
  std::lock_guard Guard(FLock);
  if (FailsLocked(TMmCall::EndPeriod, uPeriod)) return TIMERR_NOCANDO;
  auto It = FPeriods.find(uPeriod);
  if (It == FPeriods.end()) return TIMERR_NOCANDO;
  // Dropping a period at zero makes one EndPeriod too many fail in the lookup above.
  if (--It->second == 0) FPeriods.erase(It);
  return TIMERR_NOERROR;
}

UINT TFakeMultimediaTimer::SetEvent(UINT uDelay, UINT /*uResolution*/, LPTIMECALLBACK lpTimeProc,
                                    DWORD_PTR dwUser, UINT fuEvent) {
  std::lock_guard Guard(FLock);
  if (FailsLocked(TMmCall::SetEvent, uDelay)) return 0;
  constexpr UINT KnownFlags = TIME_PERIODIC | TIME_KILL_SYNCHRONOUS;
  if (uDelay < FCaps.wPeriodMin || uDelay > FCaps.wPeriodMax || lpTimeProc == nullptr ||
      (fuEvent & ~KnownFlags) != 0) {
    return 0;
  }
  const UINT Id = FNextId++;
  FEvents.emplace(
      Id, TEvent{uDelay, GetTime() + uDelay, lpTimeProc, dwUser, (fuEvent & TIME_PERIODIC) != 0});
  return Id;
}

MMRESULT TFakeMultimediaTimer::KillEvent(UINT uTimerID) {
  std::lock_guard Guard(FLock);
  if (FailsLocked(TMmCall::KillEvent, uTimerID)) return TIMERR_NOCANDO;
  // A one-shot event that has already fired is gone, so killing it gives MMSYSERR_INVALPARAM.
  return FEvents.erase(uTimerID) == 1 ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
}

void TFakeMultimediaTimer::Advance(DWORD Milliseconds) {
  // FireEvents calls an event at most once per pass, so single steps are needed for a 10 ms
  // periodic event to fire three times in Advance(30).
  for (DWORD Step = 0; Step < Milliseconds; ++Step) {
    FNow.fetch_add(1, std::memory_order_relaxed);
    FireEvents(/*OnlyDue=*/true);
  }
}

void TFakeMultimediaTimer::FireAll() {
  FireEvents(/*OnlyDue=*/false);
}

void TFakeMultimediaTimer::FireEvents(bool OnlyDue) {
  // Callbacks may change FEvents, so the pass walks a copy of the identifiers; events set
  // meanwhile wait for the next pass.
  std::vector<UINT> Ids;
  {
    std::lock_guard Guard(FLock);
    for (const auto& [Id, Event] : FEvents)
      Ids.push_back(Id);
  }
  for (UINT Id : Ids) {
    LPTIMECALLBACK Proc;
    DWORD_PTR User;
    {
      std::lock_guard Guard(FLock);
      auto It = FEvents.find(Id);
      if (It == FEvents.end()) continue;  // killed by an earlier callback of this step
      TEvent& Event = It->second;
      if (OnlyDue && !Reached(GetTime(), Event.Due)) continue;
      Proc = Event.Proc;
      User = Event.User;
      if (!Event.Periodic) {
        // Removed before its callback runs, which therefore no longer finds its own event running.
        FEvents.erase(It);
      } else if (OnlyDue) {
        // Counting from the old deadline, not from the clock, prevents drift. FireAll leaves the
        // deadline alone.
        Event.Due += Event.Delay;
      }
    }
    // FLock is not recursive, so a callback that sets or kills events needs it released here.
    Proc(Id, 0, User, 0, 0);
  }
}

void TFakeMultimediaTimer::SetFailing(TMmCall Call, bool Failing) {
  std::lock_guard Guard(FLock);
  FFailing = Failing ? (FFailing | Bit(Call)) : (FFailing & ~Bit(Call));
}

void TFakeMultimediaTimer::SetDevCaps(TIMECAPS Caps) {
  std::lock_guard Guard(FLock);
  FCaps = Caps;
}

std::vector<TMmCallRecord> TFakeMultimediaTimer::Calls() const {
  std::lock_guard Guard(FLock);
  return FCalls;
}

int TFakeMultimediaTimer::CallCount(TMmCall Call) const {
  std::lock_guard Guard(FLock);
  return static_cast<int>(std::count_if(FCalls.begin(), FCalls.end(),
                                        [Call](const TMmCallRecord& R) { return R.Call == Call; }));
}

void TFakeMultimediaTimer::ClearCalls() {
  std::lock_guard Guard(FLock);
  FCalls.clear();
}

std::size_t TFakeMultimediaTimer::RunningEvents() const {
  std::lock_guard Guard(FLock);
  return FEvents.size();
}

int TFakeMultimediaTimer::PeriodsInForce() const {
  std::lock_guard Guard(FLock);
  int Total = 0;
  for (const auto& [Period, Count] : FPeriods)
    Total += Count;
  return Total;
}
