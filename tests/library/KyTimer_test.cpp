// The timer manager and component, driven by the fake multimedia timer: the clock moves and
// ticks come only when the test says, and both passes run on the test's thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/WinApi.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"
#include "support/SleepingLoop.h"

namespace {

class KyTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GTimerMgr.load(), nullptr);
    FPrevious = SetMultimediaTimer(&Fake);
    Application->SetOnException([this](TObject* Sender, const Exception& E) {
      Reports.push_back({Sender, StringToUtf8(E.Message())});
    });
  }
  void TearDown() override {
    Owner.reset();
    KyTimerFinalization();
    Headless::RunUntilIdle();  // posts to the destroyed window are dropped
    Application->SetOnException(nullptr);
    SetMultimediaTimer(FPrevious);
  }

  TKyTimer* NewTimer(Cardinal Interval, bool SyncEvent, TNotifyEvent Handler) {
    auto* Timer = new TKyTimer(Owner.get());
    Timer->SetSyncEvent(SyncEvent);
    Timer->SetInterval(Interval);
    Timer->SetOnTimer(std::move(Handler));
    return Timer;
  }
  // A handler that appends Name to the log.
  TNotifyEvent Logger(std::string Name) {
    return [this, Name](TObject*) { Log.push_back(Name); };
  }
  // One tick: the clock moves 1 ms and the tick runs the unsynchronised pass and posts.
  void Tick() { Fake.Advance(1); }
  // Ticks, each followed by the main thread's loop running the synchronised pass.
  void Run(int Milliseconds) {
    for (int I = 0; I < Milliseconds; ++I) {
      Tick();
      Headless::RunUntilIdle();
    }
  }

  struct Report {
    TObject* Sender;
    std::string Message;
  };

  TFakeMultimediaTimer Fake{5000};
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  std::vector<std::string> Log;
  std::vector<Report> Reports;

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(KyTimerTest, FirstComponentCreatesManagerWindowAndPeriodicTimer) {
  auto* First = new TKyTimer(Owner.get());
  TKyTimerMgr* Mgr = GTimerMgr.load();
  ASSERT_NE(Mgr, nullptr);
  EXPECT_TRUE(IsWindow(Mgr->Handle()));
  EXPECT_EQ(Mgr->TimerRes(), 1);
  EXPECT_NE(Mgr->TimerID(), 0);
  EXPECT_EQ(Fake.Calls(),
            (std::vector<TMmCallRecord>{
                {TMmCall::GetDevCaps, 0}, {TMmCall::BeginPeriod, 1}, {TMmCall::SetEvent, 1}}));
  auto* Second = new TKyTimer(Owner.get());
  EXPECT_EQ(GTimerMgr.load(), Mgr);
  EXPECT_EQ(Mgr->Timers(), (std::vector{First->TimerObject(), Second->TimerObject()}));
  EXPECT_EQ(Fake.RunningEvents(), 1u);
}

TEST_F(KyTimerTest, ComponentForwardsToItsObjectWhoseHandlerGetsTheObject) {
  auto* Timer = new TKyTimer(Owner.get());
  TKyTimerObject* Object = Timer->TimerObject();
  EXPECT_TRUE(Timer->Enabled());
  EXPECT_EQ(Timer->Interval(), 1000u);
  EXPECT_TRUE(Timer->SyncEvent());
  Timer->SetFPS(60);
  EXPECT_EQ(Object->Interval(), 17u);
  Timer->SetRepeatCount(2);
  EXPECT_EQ(Object->RepeatCount(), 2u);
  TObject* Sender = nullptr;
  Timer->SetOnTimer([&](TObject* S) { Sender = S; });
  Run(17);
  EXPECT_EQ(Sender, Object);
  EXPECT_EQ(Timer->ExecCount(), 1u);
  EXPECT_DOUBLE_EQ(Timer->ActualFPS(), 1000.0 / 17);
}

TEST_F(KyTimerTest, EachKindFiresOnlyInItsOwnPass) {
  NewTimer(3, true, Logger("sync"));
  NewTimer(3, false, Logger("unsync"));
  Tick();
  Tick();
  Tick();  // the tick's own pass: only the unsynchronised timer
  EXPECT_EQ(Log, (std::vector<std::string>{"unsync"}));
  Headless::RunUntilIdle();  // three queued messages, three passes, one firing
  EXPECT_EQ(Log, (std::vector<std::string>{"unsync", "sync"}));
}

TEST_F(KyTimerTest, TimersDueInOnePassFireInOrderOfAdding) {
  TKyTimer* A = NewTimer(10, true, Logger("A"));
  TKyTimer* B = NewTimer(5, true, Logger("B"));
  TKyTimer* C = NewTimer(10, true, Logger("C"));
  Run(10);
  EXPECT_EQ(Log, (std::vector<std::string>{"B", "A", "B", "C"}));
  EXPECT_EQ(A->TimerObject()->LastTickCount(), 5010u);
  EXPECT_EQ(B->TimerObject()->LastTickCount(), 5010u);
  EXPECT_EQ(C->TimerObject()->LastTickCount(), 5010u);
}

// Between changes, a walking pass bounds the next one by the periods that its firings began:
// timers of several intervals, of one kind or of both, left alone, each fire at every multiple
// of their Interval, no pass late and none early.
TEST_F(KyTimerTest, TimersOfManyIntervalsFireAtEveryMultipleOfTheirInterval) {
  const std::vector<Cardinal> Intervals = {7, 1, 3, 10, 4};
  const std::vector<std::vector<bool>> KindSets = {{true}, {false}, {true, false}};
  for (const std::vector<bool>& Kinds : KindSets) {
    SCOPED_TRACE(Kinds.size() == 2 ? "both kinds" : Kinds[0] ? "synchronised" : "unsynchronised");
    Owner = std::make_unique<TComponent>(nullptr);
    Log.clear();
    const Cardinal Start = timeGetTime();
    const auto NameOf = [](bool Sync, Cardinal Interval) {
      return (Sync ? "sync " : "unsync ") + std::to_string(Interval);
    };
    for (const bool Sync : Kinds) {
      for (const Cardinal Interval : Intervals) {
        NewTimer(Interval, Sync, [this, Name = NameOf(Sync, Interval), Start](TObject*) {
          Log.push_back(Name + " at " + std::to_string(timeGetTime() - Start));
        });
      }
    }
    std::vector<std::string> Expected;
    for (Cardinal At = 1; At <= 60; ++At) {
      for (const bool Sync : {false, true}) {  // the tick's own pass, then the main thread's
        if (std::find(Kinds.begin(), Kinds.end(), Sync) == Kinds.end()) continue;
        for (const Cardinal Interval : Intervals) {
          if (At % Interval == 0) {
            Expected.push_back(NameOf(Sync, Interval) + " at " + std::to_string(At));
          }
        }
      }
    }
    Run(60);
    EXPECT_EQ(Log, Expected);
  }
}

// A pass that finds nothing due remembers when the first timer will be, and the passes until
// then look at no timer. Every change that can bring a timer's firing forward must be seen by
// the very next pass, from outside a pass or from a handler inside one.
TEST_F(KyTimerTest, EveryChangeThatBringsAFiringForwardIsSeenByTheNextPass) {
  struct Case {
    const char* Name;
    Cardinal Interval;
    bool Enabled;
    bool WithHandler;
    // The change, made 20 ms after the timer was made; returns the timer that should fire.
    std::function<TKyTimer*(TKyTimer*)> Change;
    Cardinal FiresAfter;  // ms after the change
  };
  const std::vector<Case> Cases = {
      {"a shorter Interval", 1000, true, true,
       [](TKyTimer* T) {
         T->SetInterval(10);
         return T;
       },
       10},
      {"an FPS, measured from the period's start", 1000, true, true,
       [](TKyTimer* T) {
         T->SetFPS(40);  // 25 ms, 20 of them gone
         return T;
       },
       5},
      {"enabling", 10, false, true,
       [](TKyTimer* T) {
         T->SetEnabled(true);
         return T;
       },
       10},
      {"a handler for a timer long due", 10, true, false,
       [this](TKyTimer* T) {
         T->SetOnTimer(Logger("fired"));
         return T;
       },
       1},
      {"a new timer", 1000, true, true,
       [this](TKyTimer*) { return NewTimer(3, true, Logger("fired")); }, 3},
      {"a handler that shortens another timer", 1000, true, true,
       [this](TKyTimer* T) {
         NewTimer(2, true, [T](TObject* Sender) {
           T->SetInterval(4);
           static_cast<TKyTimerObject*>(Sender)->SetEnabled(false);
         });
         return T;
       },
       2 + 4},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Owner = std::make_unique<TComponent>(nullptr);
    Log.clear();
    TKyTimer* Timer = NewTimer(C.Interval, true, C.WithHandler ? Logger("fired") : nullptr);
    Timer->SetEnabled(C.Enabled);
    Run(20);
    ASSERT_TRUE(Log.empty());
    const Cardinal ChangedAt = timeGetTime();
    TKyTimer* Expected = C.Change(Timer);
    Cardinal FiredAt = 0;
    for (int I = 0; I < 2000 && Log.empty(); ++I) {
      Run(1);
      FiredAt = timeGetTime();
    }
    EXPECT_EQ(FiredAt - ChangedAt, C.FiresAfter);
    EXPECT_EQ(Expected->ExecCount(), 1u);
  }
}

TEST_F(KyTimerTest, EveryTickPostsOneMessageEvenWithNoTimers) {
  delete new TKyTimer(Owner.get());  // a manager with an empty list
  Fake.Advance(5);
  // Five messages wait. A handler that moves the clock on makes each pass due, so each
  // message shows as one firing.
  NewTimer(1, true, [this](TObject*) {
    Log.push_back("fired");
    Fake.SetTime(Fake.GetTime() + 1);
  });
  Fake.SetTime(Fake.GetTime() + 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(Log.size(), 5u);
}

// A tick after which the main thread's pass would fire nothing leaves the sleeping loop asleep;
// its message waits in the queue. One after which it could fire a timer wakes the loop: a
// synchronised timer is due, or an unsynchronised one fired (its handler may have made one
// due). So does every hundredth tick, so that idle ticks never fill the queue.
TEST_F(KyTimerTest, OnlyATickWithWorkForTheMainThreadWakesItsSleepingLoop) {
  const auto OneTick = [this] { Tick(); };
  TKyTimer* Later = NewTimer(1000, true, Logger("later"));
  EXPECT_TRUE(sleeping_loop::LeavesAsleep(OneTick));

  TKyTimer* Due = NewTimer(1, true, Logger("due"));
  EXPECT_TRUE(sleeping_loop::Wakes(OneTick));
  Due->SetEnabled(false);
  EXPECT_TRUE(sleeping_loop::LeavesAsleep(OneTick));
  Due->SetOnTimer(nullptr);
  Due->SetEnabled(true);
  EXPECT_TRUE(sleeping_loop::LeavesAsleep(OneTick));  // due, but without a handler

  TKyTimer* Unsynchronised = NewTimer(1, false, [](TObject*) {});
  EXPECT_TRUE(sleeping_loop::Wakes(OneTick));
  Unsynchronised->SetEnabled(false);

  // Counted from a tick that woke the loop, made before it sleeps.
  const auto AfterAWakingTick = [&] {
    Unsynchronised->SetEnabled(true);
    Tick();
    Unsynchronised->SetEnabled(false);
  };
  EXPECT_TRUE(sleeping_loop::LeavesAsleep([this] { Fake.Advance(99); }, AfterAWakingTick));
  EXPECT_TRUE(sleeping_loop::Wakes([this] { Fake.Advance(100); }, AfterAWakingTick));
  EXPECT_EQ(Later->TimerObject()->ExecCount(), 0u);
}

TEST_F(KyTimerTest, RaisingHandlerIsReportedAndThePassGoesOn) {
  for (bool Sync : {true, false}) {
    SCOPED_TRACE(Sync ? "synchronised" : "unsynchronised");
    Reports.clear();
    Log.clear();
    std::unique_ptr<TKyTimer> Failing(
        NewTimer(2, Sync, [](TObject*) { throw Exception(u"handler failed"); }));
    std::unique_ptr<TKyTimer> Later(NewTimer(2, Sync, Logger("later")));
    Run(2);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Sender, GTimerMgr.load());
    EXPECT_EQ(Reports[0].Message, "handler failed");
    EXPECT_EQ(Log, (std::vector<std::string>{"later"}));
    EXPECT_EQ(Failing->ExecCount(), 1u);
  }
}

TEST_F(KyTimerTest, DestroyedComponentLeavesTheList) {
  TKyTimer* Keep = NewTimer(1, true, Logger("keep"));
  TKyTimer* Gone = NewTimer(1, true, Logger("gone"));
  Run(1);
  delete Gone;
  EXPECT_EQ(GTimerMgr.load()->Timers(), (std::vector{Keep->TimerObject()}));
  Run(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"keep", "gone", "keep"}));
}

TEST_F(KyTimerTest, DeletingAnUnlistedObjectChangesNothing) {
  auto* Timer = new TKyTimer(Owner.get());
  TKyTimerObject Stranger;
  GTimerMgr.load()->DeleteTimer(&Stranger);
  GTimerMgr.load()->DeleteTimer(nullptr);
  EXPECT_EQ(GTimerMgr.load()->Timers(), (std::vector{Timer->TimerObject()}));
  EXPECT_EQ(Stranger.Interval(), 1000u);  // still alive
}

TEST_F(KyTimerTest, StartTimerFailureExitsAndWhatDestructionGivesBack) {
  struct Case {
    const char* Name;
    TMmCall Failing;
    bool Ticks;
    std::vector<TMmCallRecord> Start;
    std::vector<TMmCallRecord> Stop;
  };
  const UINT Id = 1;  // the fake numbers its events from 1
  const Case Cases[] = {
      {"devcaps fail", TMmCall::GetDevCaps, false, {{TMmCall::GetDevCaps, 0}}, {}},
      {"begin period fails",
       TMmCall::BeginPeriod,
       false,
       {{TMmCall::GetDevCaps, 0}, {TMmCall::BeginPeriod, 1}},
       {}},
      {"set event fails",
       TMmCall::SetEvent,
       false,
       {{TMmCall::GetDevCaps, 0}, {TMmCall::BeginPeriod, 1}, {TMmCall::SetEvent, 1}},
       {{TMmCall::EndPeriod, 1}}},
      {"nothing fails",
       TMmCall::EndPeriod,  // only Stop calls it, and its failure is ignored
       true,
       {{TMmCall::GetDevCaps, 0}, {TMmCall::BeginPeriod, 1}, {TMmCall::SetEvent, 1}},
       {{TMmCall::KillEvent, Id}, {TMmCall::EndPeriod, 1}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeMultimediaTimer Local{5000};
    SetMultimediaTimer(&Local);
    Local.SetFailing(C.Failing, true);
    Log.clear();
    NewTimer(1, false, Logger("fired"));
    EXPECT_EQ(Local.Calls(), C.Start);
    Local.Advance(5);
    Headless::RunUntilIdle();
    EXPECT_EQ(!Log.empty(), C.Ticks);
    Local.ClearCalls();
    KyTimerFinalization();
    EXPECT_EQ(Local.Calls(), C.Stop);
    EXPECT_EQ(Local.RunningEvents(), 0u);
    Owner = std::make_unique<TComponent>(nullptr);  // its timer's object went with the manager
    SetMultimediaTimer(&Fake);
  }
}

TEST_F(KyTimerTest, TimerAddedDuringAPassWaitsForTheNextPass) {
  TKyTimer* Added = nullptr;
  NewTimer(1, true, [&](TObject*) {
    if (Added != nullptr) return;
    // Begin the new timer's period 10 ms back, so that it is due at once.
    Fake.SetTime(Fake.GetTime() - 10);
    Added = NewTimer(1000, true, Logger("added"));
    Added->SetFPS(1000);  // Interval 1 without beginning a new period
    Fake.SetTime(Fake.GetTime() + 10);
  });
  Run(1);
  ASSERT_NE(Added, nullptr);
  EXPECT_TRUE(Log.empty());
  SendMessageW(GTimerMgr.load()->Handle(), WM_KYTIMERTICK, 0, 0);  // one more pass, same now
  EXPECT_EQ(Log, (std::vector<std::string>{"added"}));
}

TEST_F(KyTimerTest, HiddenWindowAnswersOtherMessagesAsTheDefaultProcedure) {
  new TKyTimer(Owner.get());
  const HWND Window = GTimerMgr.load()->Handle();
  for (UINT Msg : {WM_NULL, WM_USER, WM_USER + 100, WM_USER + 102, WM_CLOSE}) {
    SCOPED_TRACE(Msg);
    EXPECT_EQ(SendMessageW(Window, Msg, 7, 9), DefWindowProcW(Window, Msg, 7, 9));
  }
  EXPECT_TRUE(IsWindow(Window));
}

// Mended: the pass keeps indexing the list and the fire step still reads its own object after
// the handler returns, so deletions during a pass are deferred to its end.
TEST_F(KyTimerTest, HandlerMayDeleteItsOwnAndOtherTimersDuringThePass) {
  TKyTimer* Self = nullptr;
  TKyTimer* Other = nullptr;
  TKyTimer* Earlier = NewTimer(1, true, Logger("earlier"));
  Self = NewTimer(1, true, [&](TObject*) {
    Log.push_back("self");
    delete Other;
    delete Earlier;
    delete Self;
    EXPECT_TRUE(GTimerMgr.load()->Timers().empty());
  });
  Self->SetRepeatCount(1);  // the fire step goes on reading the object after the handler
  Other = NewTimer(1, true, Logger("other"));
  Run(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"earlier", "self"}));
  EXPECT_TRUE(GTimerMgr.load()->Timers().empty());
  Run(3);
  EXPECT_EQ(Log.size(), 2u);
}

// A pass calls handlers without copying them: one replaced while it runs (by itself, or by
// another timer's handler before its turn) must stay alive until the pass is over, and then
// go; its replacement fires from the next pass on. Under the address sanitizer a handler freed
// too early shows as a use after free of its captures.
TEST_F(KyTimerTest, AHandlerReplacedDuringAPassLivesUntilThePassEnds) {
  auto SelfToken = std::make_shared<std::string>("self");
  auto OtherToken = std::make_shared<std::string>("other");
  const std::weak_ptr<std::string> SelfSeen = SelfToken, OtherSeen = OtherToken;
  TKyTimer* Self = nullptr;
  TKyTimer* Other = nullptr;
  Self = NewTimer(1, true, [this, &Self, &Other, Token = std::move(SelfToken)](TObject*) {
    Self->SetOnTimer(Logger("self again"));
    Other->SetOnTimer(Logger("other again"));
    Log.push_back(*Token);  // the captures of the running handler are still there
  });
  Other =
      NewTimer(1, true, [this, Token = std::move(OtherToken)](TObject*) { Log.push_back(*Token); });
  Run(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"self", "other again"}));
  EXPECT_TRUE(SelfSeen.expired());
  EXPECT_TRUE(OtherSeen.expired());
  Run(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"self", "other again", "self again", "other again"}));
}

// A handler may add timers, which moves the list's storage, and run a nested message loop,
// whose pass reloads the due state and forgets the change; the pass that the handler
// interrupted goes on over the list as it now is. Under the address sanitizer a pass still
// reading the old storage shows as a use after free.
TEST_F(KyTimerTest, AHandlerThatAddsTimersAndRunsANestedLoopLeavesItsPassWhole) {
  int Calls = 0;
  NewTimer(1, true, [&](TObject*) {
    if (++Calls > 1) return;
    for (int I = 0; I < 100; ++I)
      NewTimer(1000, true, Logger("added"));
    Tick();
    Headless::RunUntilIdle();  // the nested pass, which fires this timer again
  });
  NewTimer(1, true, Logger("after"));
  Run(1);
  EXPECT_EQ(Calls, 2);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "added"), 0);
  EXPECT_EQ(GTimerMgr.load()->Timers().size(), 102u);
  Run(3);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "added"), 0);
  EXPECT_GE(std::count(Log.begin(), Log.end(), "after"), 3);
}

// Mended: a pass of a handler's nested message loop that keeps the due array (nothing changed
// the schedule) saw the running timer's old period there, while the object had begun a new
// one, and fired it again long before its Interval.
TEST_F(KyTimerTest, ANestedPassSeesTheNewPeriodOfTheTimerWhoseHandlerRuns) {
  std::vector<Cardinal> Firings;
  NewTimer(5, true, [&](TObject* Sender) {
    Firings.push_back(static_cast<TKyTimerObject*>(Sender)->LastTickCount());
    if (Firings.size() > 1) return;
    Run(3);  // nested passes, 1 to 3 ms into the new period
  });
  Run(10);
  EXPECT_EQ(Firings, (std::vector<Cardinal>{5005, 5010}));
}

TEST_F(KyTimerTest, DeletingTheSameObjectTwiceInAPassFreesItOnce) {
  TKyTimerObject* Victim = nullptr;
  NewTimer(1, true, [&](TObject*) {
    if (Victim == nullptr) return;
    GTimerMgr.load()->DeleteTimer(Victim);
    GTimerMgr.load()->DeleteTimer(Victim);  // already deleted in this pass: nothing happens
    Victim = nullptr;
  });
  TKyTimerMgr* Mgr = GTimerMgr.load();
  Victim = Mgr->AddTimer();
  Victim->SetInterval(1);
  Victim->SetOnTimer(Logger("victim"));
  Run(2);
  EXPECT_TRUE(Log.empty());  // deleted before its turn in the same pass
  EXPECT_EQ(Mgr->Timers().size(), 1u);
}

TEST_F(KyTimerTest, FinalizationFreesTheManagerAndLeavesComponentsHarmless) {
  TKyTimer* Timer = NewTimer(1, true, Logger("fired"));
  RunUnitFinalizations();
  EXPECT_EQ(GTimerMgr.load(), nullptr);
  EXPECT_EQ(Fake.RunningEvents(), 0u);
  EXPECT_EQ(Fake.PeriodsInForce(), 0);
  // Mended: the component's object is gone with the manager and is never touched again.
  EXPECT_EQ(Timer->TimerObject(), nullptr);
  Timer->SetEnabled(true);
  Timer->SetInterval(5);
  EXPECT_FALSE(Timer->Enabled());
  EXPECT_EQ(Timer->Interval(), 0u);
  delete Timer;
  EXPECT_EQ(GTimerMgr.load(), nullptr);  // destroying a component creates no manager
}

TEST_F(KyTimerTest, ComponentOfAnEarlierManagerLeavesTheNewOneAlone) {
  TKyTimer* Old = NewTimer(1, true, Logger("old"));
  KyTimerFinalization();
  TKyTimer* New = NewTimer(1, true, Logger("new"));
  EXPECT_EQ(Old->TimerObject(), nullptr);
  delete Old;
  EXPECT_EQ(GTimerMgr.load()->Timers(), (std::vector{New->TimerObject()}));
  Run(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"new"}));
}

}  // namespace
