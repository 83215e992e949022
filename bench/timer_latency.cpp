// The timer service against bare floors, in interleaved one-second rounds: lateness of the
// periodic tick against its ideal deadlines (idle and with the other core loaded), delay from
// a tick to a synchronised handler on the main thread, achieved rates, and the process's CPU
// time per second while only the tick runs. Prints one table at the end.

#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

namespace {

constexpr int64_t NsPerMs = 1000000;
constexpr int64_t RoundNs = 1000 * NsPerMs;

int64_t Now() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return int64_t{T.tv_sec} * 1000000000 + T.tv_nsec;
}

int64_t CpuNs() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  auto Ns = [](const timeval& T) { return int64_t{T.tv_sec} * 1000000000 + T.tv_usec * 1000; };
  return Ns(Usage.ru_utime) + Ns(Usage.ru_stime);
}

// Samples in ns per measure, over all rounds; CPU and firing counts per measure.
std::map<std::string, std::vector<int64_t>> Samples;
std::map<std::string, double> CpuMsPerSecond;  // summed over rounds, divided at the end
std::map<std::string, int> Rounds;
std::map<std::string, double> Rates;  // firings per second, summed over rounds

// Spins on the other core while it lives.
class TLoad {
 public:
  explicit TLoad(bool On) {
    if (On)
      FThread = std::thread([this] {
        while (!FStop.load(std::memory_order_relaxed))
          benchmark::ClobberMemory();
      });
  }
  ~TLoad() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

void SleepUntil(int64_t Deadline) {
  const timespec T{static_cast<time_t>(Deadline / 1000000000),
                   static_cast<long>(Deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) != 0) {
  }
}

void Record(const std::string& Name, std::vector<int64_t>& Round, int64_t CpuNs, int64_t WallNs) {
  auto& All = Samples[Name];
  All.insert(All.end(), Round.begin(), Round.end());
  CpuMsPerSecond[Name] += static_cast<double>(CpuNs) / 1e6 / (static_cast<double>(WallNs) / 1e9);
  ++Rounds[Name];
}

// The floor of the tick: a bare absolute-deadline loop at 1 ms with 1 ns timer slack.
void TickFloor(benchmark::State& State) {
  for (auto _ : State) {
    TLoad Load(State.range(0) != 0);
    std::vector<int64_t> Lateness;
    Lateness.reserve(1100);
    std::thread Thread([&] {
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      const int64_t Start = Now();
      for (int64_t K = 1; K <= RoundNs / NsPerMs; ++K) {
        SleepUntil(Start + K * NsPerMs);
        Lateness.push_back(Now() - (Start + K * NsPerMs));
      }
    });
    Thread.join();
    Record(State.range(0) ? "tick floor, loaded" : "tick floor", Lateness, 0, RoundNs);
  }
}

struct TTickProbe {
  int64_t Start = 0;
  int64_t K = 0;
  std::vector<int64_t> Lateness;
  static void Callback(UINT, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) {
    auto* Self = reinterpret_cast<TTickProbe*>(User);
    ++Self->K;
    Self->Lateness.push_back(Now() - (Self->Start + Self->K * NsPerMs));
  }
};

// The multimedia timer's periodic tick at 1 ms.
void TickOurs(benchmark::State& State) {
  for (auto _ : State) {
    TLoad Load(State.range(0) != 0);
    TTickProbe Probe;
    Probe.Lateness.reserve(1100);
    Probe.Start = Now();
    const UINT Id = timeSetEvent(1, 0, TTickProbe::Callback, reinterpret_cast<DWORD_PTR>(&Probe),
                                 TIME_PERIODIC);
    std::this_thread::sleep_for(std::chrono::nanoseconds(RoundNs));
    timeKillEvent(Id);
    Record(State.range(0) ? "tick ours, loaded" : "tick ours", Probe.Lateness, 0, RoundNs);
  }
}

// The floor of the wake-up: a 1 ms absolute-deadline ticker posts its tick time through a
// mutex and condition variable to the waiting main thread.
void WakeFloor(benchmark::State& State) {
  for (auto _ : State) {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<int64_t> Queue;
    bool Done = false;
    std::vector<int64_t> Delay;
    Delay.reserve(1100);
    const int64_t Cpu0 = CpuNs();
    const int64_t Wall0 = Now();
    std::thread Ticker([&] {
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      for (int64_t K = 1; K <= RoundNs / NsPerMs; ++K) {
        SleepUntil(Wall0 + K * NsPerMs);
        {
          std::lock_guard Guard(Lock);
          Queue.push_back(Now());
        }
        Wake.notify_one();
      }
      std::lock_guard Guard(Lock);
      Done = true;
      Wake.notify_one();
    });
    std::unique_lock Guard(Lock);
    for (;;) {
      Wake.wait(Guard, [&] { return Done || !Queue.empty(); });
      while (!Queue.empty()) {
        Delay.push_back(Now() - Queue.front());
        Queue.pop_front();
      }
      if (Done) break;
    }
    Guard.unlock();
    Ticker.join();
    Record("wake floor", Delay, CpuNs() - Cpu0, Now() - Wall0);
  }
}

// A manager whose ticks leave their time for the handler to measure against.
class TProbeMgr : public TKyTimerMgr {
 public:
  void Tick() override {
    LastTick.store(Now(), std::memory_order_release);
    TKyTimerMgr::Tick();
  }
  std::atomic<int64_t> LastTick{0};
};

void RunLoop(int64_t Until) {
  while (Now() < Until)
    Application->HandleMessage();
}

// A synchronised timer at Interval 1 on the main thread's loop; also the idle process's CPU
// with no timer at all (range 1).
void WakeOurs(benchmark::State& State) {
  const bool Idle = State.range(0) != 0;
  for (auto _ : State) {
    auto Mgr = std::make_unique<TProbeMgr>();
    std::vector<int64_t> Delay;
    Delay.reserve(1100);
    if (!Idle) {
      TKyTimerObject* Timer = Mgr->AddTimer();
      Timer->SetInterval(1);
      Timer->SetOnTimer([&](TObject*) {
        Delay.push_back(Now() - Mgr->LastTick.load(std::memory_order_acquire));
      });
    }
    const int64_t Cpu0 = CpuNs();
    const int64_t Wall0 = Now();
    RunLoop(Wall0 + RoundNs);
    const int64_t Cpu = CpuNs() - Cpu0;
    const int64_t Wall = Now() - Wall0;
    Mgr.reset();
    Application->ProcessMessages();
    Record(Idle ? "idle ours" : "wake ours", Delay, Cpu, Wall);
  }
}

// Achieved rates of timers asked for 60 FPS and for 1 ms, on each thread.
void Rate(benchmark::State& State) {
  for (auto _ : State) {
    auto Mgr = std::make_unique<TKyTimerMgr>();
    struct TAsk {
      const char* Name;
      bool Sync;
      bool ByFPS;
      std::atomic<int> Fired{0};
    } Asks[] = {{"60 FPS, main thread", true, true},
                {"60 FPS, timer thread", false, true},
                {"1 ms, main thread", true, false},
                {"1 ms, timer thread", false, false}};
    for (TAsk& Ask : Asks) {
      TKyTimerObject* Timer = Mgr->AddTimer();
      Timer->SetSyncEvent(Ask.Sync);
      if (Ask.ByFPS) {
        Timer->SetFPS(60);
      } else {
        Timer->SetInterval(1);
      }
      Timer->SetOnTimer([&Ask](TObject*) { ++Ask.Fired; });
    }
    const int64_t Wall0 = Now();
    RunLoop(Wall0 + RoundNs);
    const double Seconds = static_cast<double>(Now() - Wall0) / 1e9;
    Mgr.reset();
    Application->ProcessMessages();
    for (TAsk& Ask : Asks)
      Rates[Ask.Name] += Ask.Fired / Seconds;
    ++Rounds["rate"];
  }
}

BENCHMARK(TickFloor)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TickOurs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WakeFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WakeOurs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Rate)->Iterations(1)->Unit(benchmark::kMillisecond);

struct TStats {
  double P50 = 0, P99 = 0, Max = 0;  // us
};

TStats StatsOf(const std::string& Name) {
  std::vector<int64_t> V = Samples[Name];
  TStats S;
  if (V.empty()) return S;
  std::sort(V.begin(), V.end());
  auto At = [&](double Q) {
    return static_cast<double>(V[static_cast<size_t>(Q * (V.size() - 1))]) / 1000;
  };
  S.P50 = At(0.5);
  S.P99 = At(0.99);
  S.Max = static_cast<double>(V.back()) / 1000;
  return S;
}

void LatencyRow(const char* What, const std::string& Ours, const std::string& Floor) {
  const TStats O = StatsOf(Ours);
  const TStats F = StatsOf(Floor);
  std::printf("| %s | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f | %.2f / %.2f |\n", What, O.P50,
              O.P99, O.Max, F.P50, F.P99, F.Max, F.P50 > 0 ? O.P50 / F.P50 : 0.0,
              F.P99 > 0 ? O.P99 / F.P99 : 0.0);
}

double CpuOf(const std::string& Name) {
  return Rounds[Name] > 0 ? CpuMsPerSecond[Name] / Rounds[Name] : 0.0;
}

void PrintTables() {
  std::printf(
      "\n| measure (us) | ours p50 / p99 / max | floor p50 / p99 / max | ratio p50 / p99 |\n");
  std::printf("|---|---:|---:|---:|\n");
  LatencyRow("tick lateness, idle", "tick ours", "tick floor");
  LatencyRow("tick lateness, other core loaded", "tick ours, loaded", "tick floor, loaded");
  LatencyRow("tick to synchronised handler", "wake ours", "wake floor");
  // The floor of the idle process is the bare ticker and the bare wake-up together, which is
  // what the wake floor runs.
  std::printf("\n| CPU per second | ours | floor | ratio |\n|---|---:|---:|---:|\n");
  const double Idle = CpuOf("idle ours");
  const double Floor = CpuOf("wake floor");
  std::printf("| only the tick runs (ms/s) | %.2f | %.2f | %.2f |\n", Idle, Floor,
              Floor > 0 ? Idle / Floor : 0.0);
  std::printf(
      "\n| timer | asked (/s) | from Interval (/s) | achieved (/s) |\n|---|---:|---:|---:|\n");
  const int R = std::max(1, Rounds["rate"]);
  for (const char* Name : {"60 FPS, main thread", "60 FPS, timer thread"})
    std::printf("| %s | 60 | %.2f | %.2f |\n", Name, 1000.0 / 17, Rates[Name] / R);
  for (const char* Name : {"1 ms, main thread", "1 ms, timer thread"})
    std::printf("| %s | 1000 | 1000 | %.2f |\n", Name, Rates[Name] / R);
}

}  // namespace

int main(int argc, char** argv) {
  Headless::Use();
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintTables();
  benchmark::Shutdown();
  return 0;
}
