// The skin edit on the offscreen window system, through the real message path: one keystroke
// at the end of a long line (the character typed, the text written, the repaint that follows
// painted and presented), one caret blink and one full repaint of a focused edit, and the
// keystroke again with the width cache and the clipping switched off. Prints a table of
// medians with the ratios that matter: 100,000 against 10,000 characters, blink against full
// repaint, and each shortcut-free figure against ours.
//
// The multimedia timer is a fake that never ticks, so that no blink falls inside a measure.
// The table reports CPU time: the machines this runs on are shared, and the offscreen window
// system does all its work on the calling thread.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/support/EditRig.h"
#include "library/KySkinEdit.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

TFakeMultimediaTimer Clock;

// One typed character and the repaint it causes; Backspace restores the length unmeasured.
void Keystroke(benchmark::State& State, bool Shortcuts) {
  TEditRig Rig(static_cast<int32_t>(State.range(0)), Shortcuts);
  for (auto _ : State) {
    Headless::Type(u"x");
    Headless::RunUntilIdle();
    State.PauseTiming();
    Headless::Tap(VK_BACK);
    Headless::RunUntilIdle();
    State.ResumeTiming();
  }
}
void BM_Keystroke(benchmark::State& State) {
  Keystroke(State, true);
}
void BM_KeystrokeNoShortcuts(benchmark::State& State) {
  Keystroke(State, false);
}
BENCHMARK(BM_Keystroke)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeNoShortcuts)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One tick of the caret timer, as the timer manager delivers it, and the strip's repaint.
void BM_Blink(benchmark::State& State) {
  TEditRig Rig(static_cast<int32_t>(State.range(0)), true);
  const TNotifyEvent Tick = Rig.Edit->CaretTimer()->OnTimer();
  for (auto _ : State) {
    Tick(nullptr);
    Headless::RunUntilIdle();
  }
}
BENCHMARK(BM_Blink)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& State) {
  TEditRig Rig(static_cast<int32_t>(State.range(0)), true);
  for (auto _ : State) {
    Rig.Edit->Invalidate();
    Headless::RunUntilIdle();
  }
}
BENCHMARK(BM_FullRepaint)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps the console output and remembers the median of each benchmark for the table.
class TTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median") continue;
      if (R.run_type == Run::RT_Iteration && R.repetitions > 1) continue;
      Times[R.run_name.function_name + "/" + R.run_name.args] = R.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> Times;  // CPU microseconds
};

}  // namespace

int main(int argc, char** argv) {
  Headless::Use();
  SetMultimediaTimer(&Clock);
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  TTableReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto& T = Reporter.Times;
  auto Row = [&](const char* What, const std::string& Key) {
    std::printf("| %s | %.1f us |\n", What, T[Key]);
  };
  std::printf("\n| measure | median CPU time |\n|---|---:|\n");
  Row("keystroke, 100 characters", "BM_Keystroke/100");
  Row("keystroke, 10,000 characters", "BM_Keystroke/10000");
  Row("keystroke, 100,000 characters", "BM_Keystroke/100000");
  Row("keystroke, 10,000, no cache or clipping", "BM_KeystrokeNoShortcuts/10000");
  Row("blink, 10,000 characters", "BM_Blink/10000");
  Row("full repaint, 10,000 characters", "BM_FullRepaint/10000");
  auto Ratio = [&](const char* What, const std::string& A, const std::string& B, double Target) {
    const double R = T[B] > 0 ? T[A] / T[B] : 0;
    std::printf("| %s | %.3f | %s %.2f |\n", What, R,
                R <= Target ? "meets <=" : "misses <=", Target);
  };
  std::printf("\n| ratio | value | target |\n|---|---:|---|\n");
  Ratio("keystroke 100,000 / 10,000", "BM_Keystroke/100000", "BM_Keystroke/10000", 2.0);
  Ratio("blink / full repaint", "BM_Blink/10000", "BM_FullRepaint/10000", 0.1);
  std::printf("| keystroke without / with shortcuts, 10,000 | %.1f | |\n",
              T["BM_Keystroke/10000"] > 0
                  ? T["BM_KeystrokeNoShortcuts/10000"] / T["BM_Keystroke/10000"]
                  : 0.0);
  SetMultimediaTimer(nullptr);
  benchmark::Shutdown();
  return 0;
}
