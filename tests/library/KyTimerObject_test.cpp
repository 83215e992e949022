// The timer object's rules, driven by a clock the test sets and passes the test makes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "library/KyTimerObject.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

// Exercises one TKyTimerObject by itself, with no manager, window or thread. Two sources of time
// are in play and nothing links them: the installed fake clock, which the object reads when it is
// constructed, re-enabled or given a different interval, and the Now value that a test hands to
// Pass. A test that changes settings therefore moves the clock first, then offers pass times
// around the expected deadline and reads the counters back. The clock starts at 5000, so a default
// timer of 1000 ms first falls due at 6000.
class KyTimerObjectTest : public testing::Test {
 protected:
  void SetUp() override { FPrevious = SetMultimediaTimer(&Clock); }
  // The global pointer must leave Clock before the fixture is destroyed, or it would dangle into
  // the next test.
  void TearDown() override { SetMultimediaTimer(FPrevious); }

  // One pass of the given kind over this one object, as the manager makes it.
  static bool Pass(TKyTimerObject& Timer, Cardinal Now, bool Sync = true) {
    if (!Timer.TickStep(Now, Sync)) return false;
    // An exception from the handler leaves through this call, so Pass returns no value then; the
    // raising-handler test relies on that.
    Timer.DoTimer();
    return true;
  }

  // A handler that counts its calls.
  TNotifyEvent Counter() {
    // The handler captures the fixture, which outlives the timers local to a test body. Fired adds
    // up over all timers given this handler within one test.
    return [this](TObject*) { ++Fired; };
  }

  TFakeMultimediaTimer Clock{5000};
  int Fired = 0;

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(KyTimerObjectTest, NewObjectHasDeclaredDefaultsAndPeriodStartsNow) {
  TKyTimerObject Timer;
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_EQ(Timer.FPS(), 1.0);
  EXPECT_EQ(Timer.RepeatCount(), 0u);
  EXPECT_TRUE(Timer.SyncEvent());
  EXPECT_EQ(Timer.ExecCount(), 0u);
  EXPECT_EQ(Timer.ActualFPS(), 0.0);
  EXPECT_FALSE(Timer.OnTimer());
  EXPECT_EQ(Timer.LastTickCount(), 5000u);
}

TEST_F(KyTimerObjectTest, FiresOnceAFullIntervalHasElapsed) {
  TKyTimerObject Timer;
  Timer.SetOnTimer(Counter());
  EXPECT_FALSE(Pass(Timer, 5999));
  EXPECT_EQ(Timer.LastTickCount(), 5000u);
  EXPECT_TRUE(Pass(Timer, 6000));
  EXPECT_EQ(Timer.ActualFPS(), 1.0);
  EXPECT_EQ(Timer.LastTickCount(), 6000u);
  EXPECT_EQ(Timer.ExecCount(), 1u);

  // The clock must catch up before the interval changes, because that change begins a period at
  // the clock's time. Left at 5000, the pass at 6015 would see 1015 ms elapsed and fire.
  Clock.SetTime(6000);
  Timer.SetInterval(16);
  EXPECT_FALSE(Pass(Timer, 6015));
  EXPECT_TRUE(Pass(Timer, 6016));
  EXPECT_EQ(Timer.ActualFPS(), 62.5);
  EXPECT_EQ(Fired, 2);
}

TEST_F(KyTimerObjectTest, LatenessIsNotMadeUpAndShowsInActualFPS) {
  TKyTimerObject Timer;
  Timer.SetOnTimer(Counter());
  EXPECT_TRUE(Pass(Timer, 6250));  // 250 ms late: the next period starts here, not at 6000
  EXPECT_EQ(Timer.ActualFPS(), 0.8);
  EXPECT_FALSE(Pass(Timer, 7000));
  EXPECT_FALSE(Pass(Timer, 7249));
  EXPECT_TRUE(Pass(Timer, 7250));
  EXPECT_EQ(Fired, 2);
}

TEST_F(KyTimerObjectTest, ElapsedTimeIsTakenModulo2To32) {
  Clock.SetTime(4294967040u);  // 2^32 - 256
  TKyTimerObject Timer;
  // 256 ms remain before the counter wraps, so a pass at 99 has 355 ms elapsed and one at 100 has
  // exactly 356.
  Timer.SetInterval(356);
  Timer.SetOnTimer(Counter());
  EXPECT_FALSE(Pass(Timer, 99));
  EXPECT_TRUE(Pass(Timer, 100));
  EXPECT_DOUBLE_EQ(Timer.ActualFPS(), 1000.0 / 356);
  EXPECT_EQ(Timer.LastTickCount(), 100u);
}

TEST_F(KyTimerObjectTest, TimerThatCannotFireIsLeftUntouched) {
  struct Case {
    const char* Name;
    bool Enabled;
    bool SyncEvent;
    Cardinal Interval;
    bool Handler;
    bool PassSync;
  };
  const Case Cases[] = {
      {"disabled", false, true, 10, true, true},
      {"unsynchronised timer in the main thread's pass", true, false, 10, true, true},
      {"synchronised timer in the timer thread's pass", true, true, 10, true, false},
      {"interval 0", true, true, 0, true, true},
      {"no handler", true, true, 10, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Clock.SetTime(5000);
    TKyTimerObject Timer;
    Timer.SetInterval(C.Interval);
    Timer.SetSyncEvent(C.SyncEvent);
    Timer.SetEnabled(C.Enabled);
    if (C.Handler) Timer.SetOnTimer(Counter());
    // Each time lies at least 10 ms past the start, so only the condition named by the case can
    // hold the timer back. The last, 4999, is 2^32 - 1 ms after 5000 in modular arithmetic.
    for (Cardinal Now : {5010u, 6000u, 5000u + 0x7FFFFFFFu, 4999u}) {
      EXPECT_FALSE(Pass(Timer, Now, C.PassSync));
    }
    EXPECT_EQ(Timer.LastTickCount(), 5000u);
    EXPECT_EQ(Timer.ExecCount(), 0u);
    EXPECT_EQ(Timer.ActualFPS(), 0.0);
    EXPECT_EQ(Fired, 0);
  }
}

TEST_F(KyTimerObjectTest, FiresOnlyInPassesOfItsOwnKind) {
  for (bool SyncEvent : {true, false}) {
    SCOPED_TRACE(SyncEvent ? "SyncEvent True" : "SyncEvent False");
    TKyTimerObject Timer;
    Timer.SetSyncEvent(SyncEvent);
    Timer.SetOnTimer(Counter());
    // The wrong kind of pass comes first, at the same overdue time, so the firing that follows
    // also shows that the refused pass did not begin a new period.
    EXPECT_FALSE(Pass(Timer, 7000, !SyncEvent));
    EXPECT_TRUE(Pass(Timer, 7000, SyncEvent));
  }
}

TEST_F(KyTimerObjectTest, AssigningAHandlerLateFiresAtTheNextDuePass) {
  TKyTimerObject Timer;
  Timer.SetInterval(10);  // period begins at 5000
  EXPECT_FALSE(Pass(Timer, 5500));
  Timer.SetOnTimer(Counter());
  EXPECT_TRUE(Pass(Timer, 5501));
  // Neither the refused pass nor the handler's assignment moved the start, so the rate covers 5000
  // to 5501.
  EXPECT_EQ(Timer.ActualFPS(), 1000.0 / 501);
}

TEST_F(KyTimerObjectTest, EnabledWritesResetCountAndBeginPeriods) {
  TKyTimerObject Timer;
  Timer.SetOnTimer(Counter());
  ASSERT_TRUE(Pass(Timer, 6000));
  ASSERT_EQ(Timer.ExecCount(), 1u);

  Clock.SetTime(6500);
  Timer.SetEnabled(true);  // already enabled: nothing changes
  EXPECT_EQ(Timer.ExecCount(), 1u);
  EXPECT_EQ(Timer.LastTickCount(), 6000u);

  Clock.SetTime(6600);
  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.ExecCount(), 0u);
  EXPECT_EQ(Timer.LastTickCount(), 6000u);  // disabling keeps the period's start

  Clock.SetTime(6700);
  Timer.SetEnabled(true);
  EXPECT_EQ(Timer.LastTickCount(), 6700u);
  EXPECT_FALSE(Pass(Timer, 7699));
  EXPECT_TRUE(Pass(Timer, 7700));
}

TEST_F(KyTimerObjectTest, OnlyADifferentIntervalBeginsANewPeriod) {
  TKyTimerObject Timer;
  Clock.SetTime(5400);
  // This writes the value already held, so the start stays at 5000 although the clock reads 5400.
  Timer.SetInterval(1000);
  EXPECT_EQ(Timer.LastTickCount(), 5000u);

  Timer.SetEnabled(false);
  Clock.SetTime(5500);
  Timer.SetInterval(300);
  EXPECT_EQ(Timer.LastTickCount(), 5500u);
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_EQ(Timer.ExecCount(), 0u);
}

TEST_F(KyTimerObjectTest, FPSReadDerivesFromInterval) {
  TKyTimerObject Timer;
  Timer.SetInterval(400);
  EXPECT_EQ(Timer.FPS(), 2.5);
  Timer.SetInterval(17);
  EXPECT_DOUBLE_EQ(Timer.FPS(), 58.8235294117647);
  Timer.SetInterval(0);
  EXPECT_EQ(Timer.FPS(), 0.0);
}

TEST_F(KyTimerObjectTest, FPSWriteStoresRoundedInterval) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    double FPS;
    Cardinal Interval;
  };
  // Results stay between 1 and 65535000. A rate of 1e-9 would need 10^12 ms, more than a Cardinal
  // holds, and 2000 gives 0.5, which rounds to 0 and is raised to 1. For the last two rows,
  // rounding a double quotient half to even would give 4 and 6 instead of the expected 3 and 7.
  const Case Cases[] = {
      {0, 65535000},
      {1e-9, 65535000},
      {1.0 / 65535, 65535000},
      {0.5, 2000},
      {1, 1000},
      {2.5, 400},
      {16, 62},  // 62.5 goes to the even neighbour
      {24, 42},
      {30, 33},
      {60, 17},
      {80, 12},  // 12.5
      {400, 2},  // 2.5
      {800, 1},
      {1000, 1},
      {2000, 1},
      {Inf, 1},
      // In double precision these quotients round to exactly 3.5 and 6.5; in extended
      // precision they lie just below and just above.
      {1000.0 / 3.5, 3},
      {1000.0 / 6.5, 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "FPS " << C.FPS);
    TKyTimerObject Timer;
    // No row expects 555, so a write that was wrongly ignored would show.
    Timer.SetInterval(555);
    Timer.SetFPS(C.FPS);
    EXPECT_EQ(Timer.Interval(), C.Interval);
  }
}

TEST_F(KyTimerObjectTest, FPSWriteOfNegativeOrNaNChangesNothing) {
  // The tiny negative value tells rejection by sign apart from treatment as zero, which would
  // store 65535000.
  for (double Value : {-1.0, -1e-300, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(testing::Message() << "FPS " << Value);
    TKyTimerObject Timer;
    Timer.SetInterval(555);
    Timer.SetFPS(Value);
    EXPECT_EQ(Timer.Interval(), 555u);
  }
}

TEST_F(KyTimerObjectTest, FPSWriteKeepsThePeriodInProgress) {
  TKyTimerObject Timer;
  Timer.SetOnTimer(Counter());
  Clock.SetTime(5600);
  Timer.SetEnabled(false);
  Timer.SetEnabled(true);  // period began at 5600
  Clock.SetTime(6200);
  // Unlike SetInterval, this keeps the old start. A period begun at 6200 would have only 1 ms of
  // its 2 elapsed at 6201, and that pass would not fire.
  Timer.SetFPS(500);
  EXPECT_EQ(Timer.Interval(), 2u);
  EXPECT_EQ(Timer.LastTickCount(), 5600u);
  EXPECT_TRUE(Pass(Timer, 6201));
  EXPECT_EQ(Timer.ActualFPS(), 1000.0 / 601);
}

TEST_F(KyTimerObjectTest, HandlerSeesObjectAsSenderAndCurrentFiringCounted) {
  TKyTimerObject Timer;
  std::vector<Cardinal> Counts;
  Timer.SetOnTimer([&](TObject* Sender) {
    EXPECT_EQ(Sender, &Timer);
    // The first entry is 1, not 0, because the count rises before the handler is called.
    Counts.push_back(Timer.ExecCount());
  });
  Pass(Timer, 6000);
  Pass(Timer, 7000);
  EXPECT_EQ(Counts, (std::vector<Cardinal>{1, 2}));
}

TEST_F(KyTimerObjectTest, RepeatCountDisablesAfterTheLimitIsReached) {
  TKyTimerObject Timer;
  Timer.SetInterval(10);
  Timer.SetRepeatCount(3);
  Timer.SetOnTimer(Counter());
  // Ten due times are offered; the third firing reaches the limit, and the disabling that follows
  // also clears the count.
  for (Cardinal Now = 5010; Now <= 5100; Now += 10)
    Pass(Timer, Now);
  EXPECT_EQ(Fired, 3);
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_EQ(Timer.ExecCount(), 0u);
}

TEST_F(KyTimerObjectTest, LimitBelowCountIsTestedOnlyAfterTheNextFiring) {
  TKyTimerObject Timer;
  Timer.SetInterval(10);
  Timer.SetOnTimer(Counter());
  for (Cardinal Now = 5010; Now <= 5050; Now += 10)
    Pass(Timer, Now);
  ASSERT_EQ(Timer.ExecCount(), 5u);
  Timer.SetRepeatCount(2);
  EXPECT_TRUE(Timer.Enabled());
  // The sixth firing brings the count to 6 against a limit of 2, so the limit test has to be "at
  // least"; a test for equality would never stop this timer.
  EXPECT_TRUE(Pass(Timer, 5060));
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_FALSE(Pass(Timer, 5070));
  EXPECT_EQ(Fired, 6);
}

TEST_F(KyTimerObjectTest, RaisingHandlerCountsButSkipsTheLimitTest) {
  TKyTimerObject Timer;
  Timer.SetInterval(10);
  Timer.SetRepeatCount(1);
  Timer.SetOnTimer([&](TObject*) {
    if (++Fired == 1) throw std::runtime_error("first firing fails");
  });
  EXPECT_THROW(Pass(Timer, 5010), std::runtime_error);
  EXPECT_EQ(Timer.ExecCount(), 1u);
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_EQ(Timer.LastTickCount(), 5010u);  // the period still began at the failed firing
  EXPECT_EQ(Timer.ActualFPS(), 100.0);
  // The count goes from 1 to 2, past the limit of 1, and this time the handler returns, so the
  // limit test runs and disables the timer.
  EXPECT_TRUE(Pass(Timer, 5020));
  EXPECT_FALSE(Timer.Enabled());
}

TEST_F(KyTimerObjectTest, HandlerThatRestartsItselfEscapesTheLimitOfThatFiring) {
  TKyTimerObject Timer;
  Timer.SetRepeatCount(1);
  Timer.SetOnTimer([&](TObject*) {
    // Switching off first is essential, since enabling an enabled timer changes nothing and the
    // count would stay at 1, which meets the limit.
    Timer.SetEnabled(false);
    Clock.SetTime(6100);
    Timer.SetEnabled(true);  // ExecCount is 0 again, below the limit
  });
  Pass(Timer, 6000);
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_EQ(Timer.ExecCount(), 0u);
  // The pass was made with 6000, so 6100 shows that nothing after the handler overwrites the start
  // it set.
  EXPECT_EQ(Timer.LastTickCount(), 6100u);
}

}  // namespace
