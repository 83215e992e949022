// The timer service on the system's multimedia timer: real threads, real ticks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/MultimediaTimer.h"

namespace {

using TSteady = std::chrono::steady_clock;

class KyTimerThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GTimerMgr.load(), nullptr);
    FPrevious = SetMultimediaTimer(nullptr);
  }
  // Reports made before the ticks stop may still be on their way when the test body ends and
  // arrive in TearDown: that is why the handler writes into the fixture, which outlives them,
  // and is removed last.
  void RecordReports() {
    Application->SetOnException([this](TObject* Sender, const Exception& E) {
      std::lock_guard Guard(ReportLock);
      Reports.push_back({Sender, E.Message(), std::this_thread::get_id()});
    });
  }
  void TearDown() override {
    KyTimerFinalization();
    Application->ProcessMessages();
    Application->SetOnException(nullptr);
    SetMultimediaTimer(FPrevious);
  }
  // Runs the main thread's loop until Done() holds.
  template <typename F>
  static void RunUntil(F Done) {
    while (!Done())
      Application->HandleMessage();
  }

  struct TReport {
    TObject* Sender;
    String Message;
    std::thread::id Thread;
  };
  const std::thread::id MainThread = std::this_thread::get_id();
  // Keeps the record sound should a report arrive on the wrong thread, which the test checks.
  std::mutex ReportLock;
  std::vector<TReport> Reports;

 private:
  TMultimediaTimer* FPrevious = nullptr;
};

TEST_F(KyTimerThreadsTest, SyncEventChoosesTheThreadOfTheHandler) {
  std::mutex Lock;
  std::vector<std::thread::id> SyncThreads;
  std::vector<std::thread::id> UnsyncThreads;
  std::unique_ptr<TKyTimer> Sync(new TKyTimer(nullptr));
  std::unique_ptr<TKyTimer> Unsync(new TKyTimer(nullptr));
  Sync->SetInterval(3);
  Unsync->SetInterval(3);
  Unsync->SetSyncEvent(false);
  Sync->SetOnTimer([&](TObject*) {
    std::lock_guard Guard(Lock);
    SyncThreads.push_back(std::this_thread::get_id());
  });
  Unsync->SetOnTimer([&](TObject*) {
    std::lock_guard Guard(Lock);
    UnsyncThreads.push_back(std::this_thread::get_id());
  });
  RunUntil([&] {
    std::lock_guard Guard(Lock);
    return SyncThreads.size() >= 5 && UnsyncThreads.size() >= 5;
  });
  Unsync.reset();
  std::lock_guard Guard(Lock);
  for (auto Id : SyncThreads)
    EXPECT_EQ(Id, MainThread);
  for (auto Id : UnsyncThreads)
    EXPECT_NE(Id, MainThread);
}

// The failing timer throws at every tick until it is deleted, so more reports may follow the
// first one while the test ends; the fixture receives them.
TEST_F(KyTimerThreadsTest, TimerThreadExceptionIsReportedOnTheMainThread) {
  RecordReports();
  std::unique_ptr<TKyTimer> Failing(new TKyTimer(nullptr));
  Failing->SetSyncEvent(false);
  Failing->SetInterval(2);
  Failing->SetRepeatCount(1);
  Failing->SetOnTimer([](TObject*) { throw Exception(u"from the timer thread"); });
  RunUntil([&] {
    std::lock_guard Guard(ReportLock);
    return !Reports.empty();
  });
  Failing.reset();
  Application->ProcessMessages();
  std::lock_guard Guard(ReportLock);
  for (const TReport& Report : Reports) {
    EXPECT_EQ(Report.Thread, MainThread);
    EXPECT_EQ(Report.Sender, GTimerMgr.load());
    EXPECT_EQ(Report.Message, u"from the timer thread");
  }
}

// Mended: the manager is destroyed while ticks keep coming and handlers run on the timer
// thread; nothing freed may be touched.
TEST_F(KyTimerThreadsTest, ManagerDestroyedWhileTicksRun) {
  for (int Round = 0; Round < 20; ++Round) {
    std::atomic<int> Fired{0};
    std::vector<std::unique_ptr<TKyTimer>> Timers;  // outlive the manager
    for (int I = 0; I < 8; ++I) {
      auto& Timer = Timers.emplace_back(new TKyTimer(nullptr));
      Timer->SetSyncEvent(I % 2 == 0);
      Timer->SetInterval(1);
      Timer->SetOnTimer([&](TObject*) {
        ++Fired;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
    }
    RunUntil([&] { return Fired > 4; });
    KyTimerFinalization();
    Application->ProcessMessages();  // timer messages to the destroyed window fall away
    const int After = Fired;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Fired, After);
  }
}

// 256 timers fire on both threads and, from their handlers, reconfigure each other and
// delete and replace each other (themselves included), while the main thread rewrites the
// properties of unsynchronised timers that are firing on the timer thread.
class StressRig {
 public:
  static constexpr int SlotCount = 256;

  // The first timer starts the tick, so handlers may already run while the slots are being
  // armed here: they stay idle until every slot is armed.
  void Start() {
    std::mt19937 Rng(1);
    for (int Slot = 0; Slot < SlotCount; ++Slot)
      Arm(Slot, Rng);
    FArmed.store(true, std::memory_order_release);
    for (auto& Timer : FLoose) {
      Timer.reset(new TKyTimer(nullptr));
      Timer->SetSyncEvent(false);
      Timer->SetInterval(1);
      Timer->SetOnTimer(LooseHandler());
    }
  }
  // Main thread, outside any pass: writes race with the timer thread's tick steps.
  void Meddle(std::mt19937& Rng) {
    TKyTimer& Timer = *FLoose[Rng() % std::size(FLoose)];
    switch (Rng() % 5) {
      case 0: Timer.SetInterval(1 + Rng() % 3); break;
      case 1: Timer.SetFPS(static_cast<double>(200 + Rng() % 800)); break;
      case 2: Timer.SetOnTimer(LooseHandler()); break;
      case 3: Timer.SetEnabled(Rng() % 4 != 0); break;
      default: FLooseReads += Timer.ActualFPS() >= 0 && Timer.ExecCount() < 0xFFFFFFFFu; break;
    }
  }
  // Before the manager goes. The finalisation unpublishes the manager before it stops the
  // tick, and unsynchronised handlers may still run in between: they would see their
  // components detached (and a re-armed slot would start a new manager). So handlers that
  // begin from now on do nothing, and the one that may be running ends before this returns,
  // because it holds the list lock that Timers() takes.
  void Quiesce() {
    FArmed.store(false, std::memory_order_release);
    (void)GTimerMgr.load()->Timers();
  }
  // After the manager is gone: no handler can run any more.
  void Finish() {
    for (auto& Slot : FSlots)
      delete Slot.Timer;
    for (auto& Timer : FLoose)
      Timer.reset();
  }

  std::atomic<int> Violations{0};
  std::atomic<long> Firings[2] = {0, 0};  // unsynchronised, synchronised
  std::atomic<long> Deletions{0};

 private:
  struct TSlot {
    TKyTimer* Timer = nullptr;
    uint64_t Generation = 0;
  };

  // Once armed, slots change only inside handlers, which the manager's list lock serialises,
  // and after the run.
  void Arm(int Slot, std::mt19937& Rng) {
    auto* Timer = new TKyTimer(nullptr);
    const uint64_t Generation = ++FSlots[Slot].Generation;
    FSlots[Slot].Timer = Timer;
    Timer->SetSyncEvent(Rng() % 2 == 0);
    Timer->SetInterval(1 + Rng() % 4);
    Timer->SetOnTimer(
        [this, Slot, Generation](TObject* Sender) { Fire(Slot, Generation, Sender); });
  }

  void Fire(int Slot, uint64_t Generation, TObject* Sender) {
    if (!FArmed.load(std::memory_order_acquire)) return;
    thread_local std::mt19937 Rng(std::hash<std::thread::id>()(std::this_thread::get_id()));
    TSlot& Self = FSlots[Slot];
    if (Self.Generation != Generation || Self.Timer == nullptr ||
        Self.Timer->TimerObject() != Sender) {
      ++Violations;  // a handler of a deleted timer ran
      return;
    }
    ++Firings[Self.Timer->SyncEvent() ? 1 : 0];
    TSlot& Other = FSlots[Rng() % SlotCount];
    switch (Rng() % 8) {
      case 0: Other.Timer->SetInterval(1 + Rng() % 4); break;
      case 1: Other.Timer->SetSyncEvent(!Other.Timer->SyncEvent()); break;
      case 2: Other.Timer->SetFPS(static_cast<double>(250 + Rng() % 750)); break;
      case 3: Other.Timer->SetRepeatCount(Rng() % 3); break;
      case 4: Other.Timer->SetEnabled(true); break;
      case 5: Self.Timer->SetEnabled(Rng() % 2 == 0); break;
      default: {
        const int Victim = Rng() % 2 == 0 ? Slot : static_cast<int>(&Other - FSlots);
        delete FSlots[Victim].Timer;
        FSlots[Victim].Timer = nullptr;
        ++Deletions;
        Arm(Victim, Rng);
        break;
      }
    }
  }

  TNotifyEvent LooseHandler() {
    return [this](TObject* Sender) {
      auto* Object = static_cast<TKyTimerObject*>(Sender);
      FLooseReads += Object->Interval() > 0 && Object->FPS() > 0;
    };
  }

  TSlot FSlots[SlotCount];
  std::atomic<bool> FArmed{false};
  std::unique_ptr<TKyTimer> FLoose[8];
  std::atomic<long> FLooseReads{0};
};

TEST_F(KyTimerThreadsTest, StressOfCreationReconfigurationAndDeletionOnBothThreads) {
  StressRig Rig;
  Rig.Start();
  std::mt19937 Rng(7);
  const auto End = TSteady::now() + std::chrono::seconds(20);
  while (TSteady::now() < End) {
    Application->HandleMessage();
    Rig.Meddle(Rng);
  }
  Rig.Quiesce();
  KyTimerFinalization();
  Rig.Finish();
  EXPECT_EQ(Rig.Violations, 0);
  EXPECT_GT(Rig.Firings[0], 0);
  EXPECT_GT(Rig.Firings[1], 0);
  EXPECT_GT(Rig.Deletions, 0);
}

}  // namespace
