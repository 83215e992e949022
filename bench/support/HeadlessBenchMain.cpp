// The main of the benchmarks that run on the offscreen window system.
#include <benchmark/benchmark.h>

#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Headless::Use();
  Application->Initialize();
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
