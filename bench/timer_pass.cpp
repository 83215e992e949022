// The cost of one pass of the timer manager over many timer objects, none of them due, next to
// a bare loop that makes the same due tests over as many plain objects. The fake multimedia
// timer is installed, so no tick interferes and the clock stands still.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

void ManagerPass(benchmark::State& State) {
  TPassMgr Mgr;
  for (int64_t I = 0; I < State.range(0); ++I) {
    TKyTimerObject* Timer = Mgr.AddTimer();
    Timer->SetOnTimer([](TObject*) {});
  }
  for (auto _ : State)
    Mgr.ProcessTimers(true);
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// The same fields and the same five tests, in plain memory, under a plain lock.
struct TPlainTimer {
  bool Enabled = true;
  bool SyncEvent = true;
  Cardinal Interval = 1000;
  Cardinal LastTickCount = 5000;
  TNotifyEvent OnTimer = [](TObject*) {};
};

void BarePass(benchmark::State& State) {
  std::vector<std::unique_ptr<TPlainTimer>> Timers;
  for (int64_t I = 0; I < State.range(0); ++I)
    Timers.push_back(std::make_unique<TPlainTimer>());
  std::recursive_mutex Lock;
  const bool Sync = true;
  for (auto _ : State) {
    std::lock_guard Guard(Lock);
    const Cardinal Now = timeGetTime();
    int Due = 0;
    for (const auto& T : Timers) {
      if (T->Enabled && T->SyncEvent == Sync && T->Interval != 0 &&
          Now - T->LastTickCount >= T->Interval && T->OnTimer) {
        ++Due;
      }
    }
    benchmark::DoNotOptimize(Due);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

BENCHMARK(ManagerPass)->Arg(1)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BarePass)->Arg(1)->Arg(100)->Arg(10000)->Arg(100000);

// Keeps the console output and remembers the mean time of each benchmark for the table.
class TTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "mean") continue;
      if (R.run_type == Run::RT_Iteration && R.repetitions > 1) continue;
      Times[R.run_name.function_name][R.run_name.args] = R.GetAdjustedRealTime();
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
  std::printf("\n| timers | one pass | bare loop | ratio |\n|---:|---:|---:|---:|\n");
  for (const auto& [Args, Ours] : Reporter.Times["ManagerPass"]) {
    const double Bare = Reporter.Times["BarePass"][Args];
    std::printf("| %s | %.2f us | %.2f us | %.2f |\n", Args.c_str(), Ours / 1000, Bare / 1000,
                Bare > 0 ? Ours / Bare : 0.0);
  }
  SetMultimediaTimer(nullptr);
  benchmark::Shutdown();
  return 0;
}
