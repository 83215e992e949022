// The system's multimedia timer service: real threads on the monotonic clock.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MmSystem.h"
#include "platform/MultimediaTimer.h"

namespace {

using namespace std::chrono_literals;

// Runs the system's timer service in real time and checks what its callbacks observe. An event
// passes a Probe's address as its user value, and the callback, on the service's thread, records
// time, identifier, timer slack and thread there. Tests wait by polling the Probe's atomics or by
// sleeping, then kill the event, which must happen before the Probe goes out of scope. The vectors
// and the thread id are guarded by the Probe's lock.
uint64_t MonotonicNanoseconds() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<uint64_t>(Now.tv_sec) * 1000000000u + static_cast<uint64_t>(Now.tv_nsec);
}

// What one event's callbacks saw.
struct Probe {
  std::atomic<int> Calls{0};
  std::atomic<bool> InCallback{false};
  std::mutex Lock;
  std::vector<uint64_t> Times;  // monotonic ns at each call
  std::vector<UINT> Ids;
  std::vector<unsigned long> Slack;
  std::thread::id Thread;
  // Hold and KillSelf are read by the callback without the lock, so set them before timeSetEvent.
  std::chrono::milliseconds Hold{0};  // how long each call lasts
  bool KillSelf = false;

  static void Callback(UINT Id, UINT Msg, DWORD_PTR User, DWORD_PTR Dw1, DWORD_PTR Dw2) {
    auto* Self = reinterpret_cast<Probe*>(User);
    Self->InCallback = true;
    {
      std::lock_guard Guard(Self->Lock);
      Self->Times.push_back(MonotonicNanoseconds());
      Self->Ids.push_back(Id);
      // Timer slack belongs to the calling thread, so it can only be read here, inside the
      // callback.
      Self->Slack.push_back(static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)));
      Self->Thread = std::this_thread::get_id();
      EXPECT_EQ(Msg, 0u);
      EXPECT_EQ(Dw1, 0u);
      EXPECT_EQ(Dw2, 0u);
    }
    if (Self->Hold.count() > 0) std::this_thread::sleep_for(Self->Hold);
    if (Self->KillSelf) {
      EXPECT_EQ(timeKillEvent(Id), TIMERR_NOERROR);
    }
    Self->InCallback = false;
    // Counted last, so a test that sees the new count knows that this call has recorded everything
    // and has finished any kill of its own.
    ++Self->Calls;
  }
  DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
  void WaitForCalls(int Count) {
    while (Calls < Count)
      std::this_thread::sleep_for(1ms);
  }
};

class MmSystemTest : public testing::Test {
 protected:
  // Whatever another test installed, these run against the system's own service.
  void SetUp() override { FPrevious = SetMultimediaTimer(nullptr); }
  void TearDown() override { SetMultimediaTimer(FPrevious); }

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(MmSystemTest, DevCapsReportOneMillisecondAndCheckTheRecordSize) {
  TIMECAPS Caps{};
  ASSERT_EQ(sizeof(TIMECAPS), 8u);
  EXPECT_EQ(timeGetDevCaps(&Caps, sizeof(Caps)), TIMERR_NOERROR);
  EXPECT_EQ(Caps.wPeriodMin, 1u);
  EXPECT_GE(Caps.wPeriodMax, 1000u);
  // The record takes 8 bytes, so a size of 4 is too small and must be refused.
  EXPECT_NE(timeGetDevCaps(&Caps, 4), TIMERR_NOERROR);
  EXPECT_NE(timeGetDevCaps(nullptr, sizeof(Caps)), TIMERR_NOERROR);
}

TEST_F(MmSystemTest, EndPeriodMustMatchABeginPeriod) {
  EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(7), TIMERR_NOERROR);
  // Periods are counted: two begins of 7 allow two ends, and the third end is refused.
  EXPECT_EQ(timeBeginPeriod(7), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(7), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(7), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST_F(MmSystemTest, TimeGetTimeIsTheMonotonicClockInMilliseconds) {
  const DWORD Before = static_cast<DWORD>(MonotonicNanoseconds() / 1000000u);
  const DWORD Time = timeGetTime();
  const DWORD After = static_cast<DWORD>(MonotonicNanoseconds() / 1000000u);
  // Unsigned differences survive a wrap of the 32-bit clock: with Before 0xFFFFFFFF, Time 0 and
  // After 1 this compares 1 with 2. A Time earlier than Before would give a huge difference and
  // fail.
  EXPECT_LE(DWORD(Time - Before), DWORD(After - Before));
}

TEST_F(MmSystemTest, SetEventRejectsBadArguments) {
  Probe P;
  EXPECT_EQ(timeSetEvent(0, 0, Probe::Callback, P.User(), TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(1, 0, nullptr, P.User(), TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(1, 0, Probe::Callback, P.User(), 0x40), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(P.Calls, 0);
}

TEST_F(MmSystemTest, PeriodicEventRunsOnItsOwnThreadOnAbsoluteDeadlines) {
  Probe P;
  // Taken before the event is set, so the service's own starting point cannot be earlier and the
  // lower bounds below hold however late a call comes.
  const uint64_t Start = MonotonicNanoseconds();
  const UINT Id = timeSetEvent(1, 0, Probe::Callback, P.User(), TIME_PERIODIC);
  ASSERT_NE(Id, 0u);
  P.WaitForCalls(50);
  // Kill before taking the lock: the kill waits for a running callback, and that callback needs
  // the lock to finish.
  EXPECT_EQ(timeKillEvent(Id), TIMERR_NOERROR);
  std::lock_guard Guard(P.Lock);
  EXPECT_NE(P.Thread, std::this_thread::get_id());
  for (size_t K = 0; K < P.Times.size(); ++K) {
    SCOPED_TRACE(K);
    // The k-th call serves the deadline Start + (k + 1) ms and never comes before it.
    EXPECT_GE(P.Times[K], Start + (K + 1) * 1000000u);
    EXPECT_EQ(P.Ids[K], Id);
    EXPECT_EQ(P.Slack[K], 1u);
  }
}

TEST_F(MmSystemTest, KillEventWaitsForTheRunningCallbackAndStopsTheEvent) {
  Probe P;
  P.Hold = 20ms;
  const UINT Id = timeSetEvent(1, 0, Probe::Callback, P.User(), TIME_PERIODIC);
  ASSERT_NE(Id, 0u);
  // Waits until a call is under way, so the kill lands within its 20 ms hold and has something to
  // wait for.
  while (!P.InCallback)
    std::this_thread::sleep_for(100us);
  EXPECT_EQ(timeKillEvent(Id), TIMERR_NOERROR);
  EXPECT_FALSE(P.InCallback);
  const int Calls = P.Calls;
  // Longer than the 20 ms hold plus the 1 ms period, so an event that was still running would
  // raise the count.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(P.Calls, Calls);
  EXPECT_EQ(timeKillEvent(Id), MMSYSERR_INVALPARAM);
}

TEST_F(MmSystemTest, CallbackMayKillItsOwnEvent) {
  Probe P;
  P.KillSelf = true;
  const UINT Id = timeSetEvent(1, 0, Probe::Callback, P.User(), TIME_PERIODIC);
  ASSERT_NE(Id, 0u);
  P.WaitForCalls(1);
  // Some twenty periods go by, time enough for a second call if the kill from inside the callback
  // had not worked.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(P.Calls, 1);
  EXPECT_EQ(timeKillEvent(Id), MMSYSERR_INVALPARAM);
}

TEST_F(MmSystemTest, OneShotEventFiresOnce) {
  Probe P;
  const UINT Id = timeSetEvent(2, 0, Probe::Callback, P.User(), TIME_ONESHOT);
  ASSERT_NE(Id, 0u);
  P.WaitForCalls(1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(P.Calls, 1);
  // The result is not checked, because the event has already fired and either answer will do.
  timeKillEvent(Id);
}

TEST_F(MmSystemTest, EventsHaveDistinctIdentifiers) {
  Probe A;
  Probe B;
  const UINT IdA = timeSetEvent(1, 0, Probe::Callback, A.User(), TIME_PERIODIC);
  const UINT IdB = timeSetEvent(1, 0, Probe::Callback, B.User(), TIME_PERIODIC);
  EXPECT_NE(IdA, 0u);
  EXPECT_NE(IdB, 0u);
  EXPECT_NE(IdA, IdB);
  A.WaitForCalls(3);
  B.WaitForCalls(3);
  EXPECT_EQ(timeKillEvent(IdA), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(IdB), TIMERR_NOERROR);
  // Both events are dead by now, so no callback is waiting for these locks; scoped_lock takes the
  // two without risk of deadlock.
  std::scoped_lock Guard(A.Lock, B.Lock);
  for (UINT Id : A.Ids)
    EXPECT_EQ(Id, IdA);
  for (UINT Id : B.Ids)
    EXPECT_EQ(Id, IdB);
}

}  // namespace
