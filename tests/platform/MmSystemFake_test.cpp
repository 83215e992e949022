// The fake multimedia timer service that tests install in place of the system's.

#include <gtest/gtest.h>

#include <vector>

#include "platform/MmSystem.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

// Checks the fake timer service through the same time functions that callers of the real one use.
// An event carries a Recorder's address as its user value, and the callback turns it back into the
// object and notes the fake clock, so a Recorder must outlive its event. That clock moves when a
// test sets or advances it, which makes every expected time exact.
struct Recorder {
  TFakeMultimediaTimer* Fake = nullptr;
  std::vector<DWORD> Times;  // the fake clock at each call
  bool KillSelf = false;

  static void Callback(UINT Id, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) {
    auto* Self = reinterpret_cast<Recorder*>(User);
    Self->Times.push_back(timeGetTime());
    if (Self->KillSelf) timeKillEvent(Id);
  }
  DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
};

class MmSystemFakeTest : public testing::Test {
 protected:
  // The previous service is kept and put back in TearDown, so the fixture's fake is not left
  // installed after it is destroyed.
  void SetUp() override { FPrevious = SetMultimediaTimer(&Fake); }
  void TearDown() override { SetMultimediaTimer(FPrevious); }

  TFakeMultimediaTimer Fake{100};

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(MmSystemFakeTest, FunctionsReachTheInstalledServiceAndItsClock) {
  EXPECT_EQ(timeGetTime(), 100u);
  Fake.SetTime(0xFFFFFFFFu);
  // The clock is 32 bits wide and wraps: 0xFFFFFFFF plus 2 gives 1.
  Fake.Advance(2);
  EXPECT_EQ(timeGetTime(), 1u);
  TIMECAPS Caps{};
  EXPECT_EQ(timeGetDevCaps(&Caps, sizeof(Caps)), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(Caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(Fake.PeriodsInForce(), 1);
  EXPECT_EQ(timeEndPeriod(Caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(Fake.PeriodsInForce(), 0);
  // The period calls are logged with their period, here the minimum of 1, while the timeGetTime
  // calls above leave no record.
  EXPECT_EQ(Fake.Calls(),
            (std::vector<TMmCallRecord>{
                {TMmCall::GetDevCaps, 0}, {TMmCall::BeginPeriod, 1}, {TMmCall::EndPeriod, 1}}));
}

TEST_F(MmSystemFakeTest, AdvanceFiresEventsAtTheirDeadlinesInOrderOfSetting) {
  Recorder Periodic;
  Recorder OneShot;
  const UINT PeriodicId = timeSetEvent(3, 0, Recorder::Callback, Periodic.User(), TIME_PERIODIC);
  const UINT OneShotId = timeSetEvent(5, 0, Recorder::Callback, OneShot.User(), TIME_ONESHOT);
  ASSERT_NE(PeriodicId, 0u);
  ASSERT_NE(OneShotId, 0u);
  Fake.Advance(2);
  EXPECT_TRUE(Periodic.Times.empty());
  // The clock goes from 102 to 110, but each callback sees its own deadline: 103, 106 and 109 for
  // the period of 3, and 105 for the one-shot, which then no longer counts as running.
  Fake.Advance(8);
  EXPECT_EQ(Periodic.Times, (std::vector<DWORD>{103, 106, 109}));
  EXPECT_EQ(OneShot.Times, (std::vector<DWORD>{105}));
  EXPECT_EQ(Fake.RunningEvents(), 1u);
  EXPECT_EQ(timeKillEvent(PeriodicId), TIMERR_NOERROR);
  Fake.Advance(10);
  EXPECT_EQ(Periodic.Times.size(), 3u);
}

TEST_F(MmSystemFakeTest, FireAllCallsEveryEventWithoutMovingTheClock) {
  Recorder R;
  ASSERT_NE(timeSetEvent(1000, 0, Recorder::Callback, R.User(), TIME_PERIODIC), 0u);
  Fake.FireAll();
  Fake.FireAll();
  EXPECT_EQ(R.Times, (std::vector<DWORD>{100, 100}));
}

TEST_F(MmSystemFakeTest, CallbackMayKillItsOwnEvent) {
  Recorder R;
  R.KillSelf = true;
  const UINT Id = timeSetEvent(1, 0, Recorder::Callback, R.User(), TIME_PERIODIC);
  // Five deadlines pass, yet the first call ends the event, so one time is recorded and a second
  // kill finds nothing.
  Fake.Advance(5);
  EXPECT_EQ(R.Times.size(), 1u);
  EXPECT_EQ(timeKillEvent(Id), MMSYSERR_INVALPARAM);
}

TEST_F(MmSystemFakeTest, FailingCallsChangeNothingButAreRecorded) {
  struct Case {
    TMmCall Call;
    bool (*Attempt)(Recorder&);
  };
  const Case Cases[] = {
      {TMmCall::GetDevCaps,
       [](Recorder&) {
         TIMECAPS Caps{};
         return timeGetDevCaps(&Caps, sizeof(Caps)) == TIMERR_NOERROR;
       }},
      {TMmCall::BeginPeriod, [](Recorder&) { return timeBeginPeriod(1) == TIMERR_NOERROR; }},
      {TMmCall::EndPeriod, [](Recorder&) { return timeEndPeriod(1) == TIMERR_NOERROR; }},
      {TMmCall::SetEvent,
       [](Recorder& R) {
         return timeSetEvent(1, 0, Recorder::Callback, R.User(), TIME_PERIODIC) != 0;
       }},
      {TMmCall::KillEvent, [](Recorder&) { return timeKillEvent(1) == TIMERR_NOERROR; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Call));
    // A new fake for each case starts its identifiers afresh, so the event set below gets the 1
    // that the KillEvent attempt passes.
    TFakeMultimediaTimer Local;
    TMultimediaTimer* Previous = SetMultimediaTimer(&Local);
    Recorder R;
    // One period and one event are in force before the attempt, so EndPeriod and KillEvent have
    // something to end and a failed call that changed anything would show in the counts.
    ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    ASSERT_NE(timeSetEvent(1, 0, Recorder::Callback, R.User(), TIME_PERIODIC), 0u);
    Local.ClearCalls();
    Local.SetFailing(C.Call, true);
    EXPECT_FALSE(C.Attempt(R));
    EXPECT_EQ(Local.CallCount(C.Call), 1);
    EXPECT_EQ(Local.PeriodsInForce(), 1);
    EXPECT_EQ(Local.RunningEvents(), 1u);
    // The same attempt now succeeds, which shows that the switch alone made it fail.
    Local.SetFailing(C.Call, false);
    EXPECT_TRUE(C.Attempt(R));
    SetMultimediaTimer(Previous);
  }
}

}  // namespace
