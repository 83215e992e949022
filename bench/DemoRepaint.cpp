// The demo's full repaint, for bench/startup.sh: the demo's own form (demo/Unit1) in a real
// window on the SDL backend, repainted through the platform's paint cycle. The demo program
// itself takes no command line, so this program stands in for it in the repaint column.
//
//   DemoRepaint --repaint-bench N   invalidates the whole client area and runs the paint cycle
//                                   (erase, labels, present) N times, then prints
//                                   "repaint_median_us <value>" and exits
//
// A repaint here is what the message loop does when the window is wholly invalid and the queue
// is empty: WindowSystem::PaintAll paints the back buffer clipped to the invalid region and
// presents that region, as FloorDemo's repaint does without the platform layer.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/Unit1.h"
#include "platform/WinApi.h"
#include "platform/detail/WindowSystem.h"

namespace {

constexpr int kWarmUpRepaints = 20;

double MedianOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  if (Values.size() % 2 == 1) return Values[Middle];
  return (Values[Middle - 1] + Values[Middle]) / 2;
}

// The repaint count of "--repaint-bench N", or -1 for a bad command line.
int ParseRepaintCount(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--repaint-bench") == 0) {
    char* End = nullptr;
    const long Count = std::strtol(argv[2], &End, 10);
    if (*End == '\0' && Count > 0 && Count <= 10'000'000) return static_cast<int>(Count);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int Repaints = ParseRepaintCount(argc, argv);
  if (Repaints < 0) {
    std::fprintf(stderr, "usage: %s --repaint-bench N\n", argv[0]);
    return 2;
  }

  Application->Initialize();
  WindowSystem& System = WindowSystem::Instance();
  if (System.IsFallback()) {
    std::fprintf(stderr,
                 "DemoRepaint: needs a display; an offscreen repaint is not the figure wanted\n");
    return 1;
  }
  Application->CreateForm(Form1);
  Form1->Show();
  Application->ProcessMessages();  // the window is mapped and its first frame presented
  const HWND Window = Form1->Handle();

  auto Repaint = [&] {
    InvalidateRect(Window, nullptr, false);
    System.PaintAll();
  };
  for (int I = 0; I < kWarmUpRepaints; ++I)
    Repaint();

  std::vector<double> Micros;
  Micros.reserve(static_cast<std::size_t>(Repaints));
  for (int I = 0; I < Repaints; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Repaint();
    const auto Stop = std::chrono::steady_clock::now();
    Micros.push_back(std::chrono::duration<double, std::micro>(Stop - Start).count());
    // Answer the window system between frames, as the running program would.
    Application->ProcessMessages();
  }
  std::printf("repaint_median_us %.1f\n", MedianOf(std::move(Micros)));
  std::fflush(stdout);

  delete Form1;
  Form1 = nullptr;
  return 0;
}
