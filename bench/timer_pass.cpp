// The cost of one pass of the timer manager over many timer objects, none of them due, only the
// last one or all of them, next to a bare loop that makes the same due tests and firings over as
// many plain objects. The fake multimedia timer is installed, so no tick interferes and the clock
// moves only when a benchmark moves it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

TFakeMultimediaTimer Clock{5000};

class TPassMgr : public TKyTimerMgr {
 public:
  using TKyTimerMgr::ProcessTimers;
};

// Interval 1000 with the clock standing still: nothing is due. Interval 1 with the clock moved
// on by one millisecond before each pass: everything is due and fires. The last timer at
// Interval 1 and the others at an Interval that the run never reaches: one is due, at the end,
// so that a pass walks every timer to fire one.
constexpr Cardinal kNothingDue = 1000, kAllDue = 1, kNeverReached = 4000000000;

// Interval for every timer but the last, which has LastInterval.
void ManagerPass(benchmark::State& State, Cardinal Interval, Cardinal LastInterval) {
  TPassMgr Mgr;
  for (int64_t I = 0; I < State.range(0); ++I) {
    TKyTimerObject* Timer = Mgr.AddTimer();
    Timer->SetInterval(I + 1 < State.range(0) ? Interval : LastInterval);
    Timer->SetOnTimer([](TObject*) {});
  }
  Cardinal Now = timeGetTime();
  for (auto _ : State) {
    if (LastInterval == kAllDue) Clock.SetTime(++Now);
    Mgr.ProcessTimers(true);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// The same fields, the same tests and the same firing, in plain memory, under a plain lock: the
// least a pass that walks every timer can do. A firing does what ours does that anyone can see:
// the period that the rate is read from, the new period, the count, the handler called with the
// timer object as Sender, and the repeat limit tested afterwards.
struct TPlainTimer : TObject {
  bool Enabled = true;
  bool SyncEvent = true;
  Cardinal Interval = 1000;
  Cardinal LastTickCount = 5000;
  Cardinal ExecCount = 0;
  Cardinal LastPeriod = 0;
  Cardinal RepeatCount = 0;
  TNotifyEvent OnTimer = [](TObject*) {};
};

void BarePass(benchmark::State& State, Cardinal Interval, Cardinal LastInterval) {
  std::vector<std::unique_ptr<TPlainTimer>> Timers;
  for (int64_t I = 0; I < State.range(0); ++I) {
    Timers.push_back(std::make_unique<TPlainTimer>());
    Timers.back()->Interval = I + 1 < State.range(0) ? Interval : LastInterval;
  }
  std::recursive_mutex Lock;
  const bool Sync = true;
  Cardinal Now = timeGetTime();
  for (auto _ : State) {
    if (LastInterval == kAllDue) Clock.SetTime(++Now);
    std::lock_guard Guard(Lock);
    const Cardinal PassTime = timeGetTime();
    for (const auto& T : Timers) {
      if (T->Enabled && T->SyncEvent == Sync && T->Interval != 0 &&
          PassTime - T->LastTickCount >= T->Interval && T->OnTimer) {
        T->LastPeriod = PassTime - T->LastTickCount;
        T->LastTickCount = PassTime;
        ++T->ExecCount;
        T->OnTimer(T.get());
        if (T->RepeatCount != 0 && T->ExecCount >= T->RepeatCount) {
          T->Enabled = false;
          T->ExecCount = 0;
        }
      }
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void NothingDue(benchmark::State& State) {
  ManagerPass(State, kNothingDue, kNothingDue);
}
void NothingDueBare(benchmark::State& State) {
  BarePass(State, kNothingDue, kNothingDue);
}
void OneDue(benchmark::State& State) {
  ManagerPass(State, kNeverReached, kAllDue);
}
void OneDueBare(benchmark::State& State) {
  BarePass(State, kNeverReached, kAllDue);
}
void AllDue(benchmark::State& State) {
  ManagerPass(State, kAllDue, kAllDue);
}
void AllDueBare(benchmark::State& State) {
  BarePass(State, kAllDue, kAllDue);
}
BENCHMARK(NothingDue)->Arg(1)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(NothingDueBare)->Arg(1)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(OneDue)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(OneDueBare)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(AllDue)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(AllDueBare)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

// Keeps the console output and remembers the mean CPU time of each benchmark for the table: the
// thread's own CPU time, which a loaded machine disturbs less than the wall clock.
class TTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "mean") continue;
      if (R.run_type == Run::RT_Iteration && R.repetitions > 1) continue;
      Times[R.run_name.function_name][R.run_name.args] = R.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, std::map<std::string, double>> Times;  // ns
};

}  // namespace

int main(int argc, char** argv) {
  Headless::Use();
  Application->Initialize();
  SetMultimediaTimer(&Clock);
  benchmark::Initialize(&argc, argv);
  TTableReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::printf(
      "\n| timers | due | one pass (CPU) | bare loop (CPU) | ratio |\n|---:|---|---:|---:|---:|\n");
  const std::pair<const char*, const char*> Kinds[] = {
      {"NothingDue", "none"}, {"OneDue", "the last"}, {"AllDue", "all"}};
  for (const auto& [Kind, Due] : Kinds) {
    for (const auto& [Args, Ours] : Reporter.Times[Kind]) {
      const double Bare = Reporter.Times[std::string(Kind) + "Bare"][Args];
      std::printf("| %s | %s | %.2f us | %.2f us | %.2f |\n", Args.c_str(), Due, Ours / 1000,
                  Bare / 1000, Bare > 0 ? Ours / Bare : 0.0);
    }
  }
  SetMultimediaTimer(nullptr);
  benchmark::Shutdown();
  return 0;
}
