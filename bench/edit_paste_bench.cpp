// Pastes that bring the edit many characters it has never measured: 100,000 distinct characters
// from U+0100 on (the first plane's scripts, marks and symbols, then the second plane's),
// 100,000 distinct ideographs of the third plane (surrogate pairs), 1,000,000 ASCII letters and
// 500,000 of those ideographs (1,000,000 code units), each pasted with Ctrl+V into an empty focused
// edit and followed by the repaint; then the first keystroke after the paste, at the end and at the
// start of the text. The floor is the paste of as many characters that are all measured already
// (the same text pasted a second time), run in the same rig: the ratio says what measuring the new
// characters costs on top of taking in the text.
//
// Every run uses a font size of its own, so that no width is known from an earlier run. Prints
// medians of the wall and the CPU time (the calling thread's: the offscreen window system does
// all its work there) over several runs, and the load of the machine while it ran.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/KySkinEdit.h"
#include "platform/Clipbrd.h"
#include "platform/Forms.h"
#include "platform/MmSystem.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

struct Timing {
  double WallMs = 0;
  double CpuMs = 0;
};

double ThreadCpuMs() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) * 1e3 + static_cast<double>(Now.tv_nsec) / 1e6;
}

Timing Time(const std::function<void()>& Work) {
  const auto Wall = std::chrono::steady_clock::now();
  const double Cpu = ThreadCpuMs();
  Work();
  return {
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Wall).count(),
      ThreadCpuMs() - Cpu};
}

void AppendCodePoint(String& Text, char32_t C) {
  if (C < 0x10000) {
    Text += static_cast<Char>(C);
    return;
  }
  Text += static_cast<Char>(0xD800 + ((C - 0x10000) >> 10));
  Text += static_cast<Char>(0xDC00 + ((C - 0x10000) & 0x3FF));
}

struct PasteKind {
  const char* Name;
  String Text;
};

std::vector<PasteKind> Kinds() {
  String Bmp, Astral, Ascii;
  // From U+0100 on, skipping the surrogates: every script of the first plane, its marks and
  // symbols, then the second plane, much of it unassigned (hex boxes).
  for (char32_t C = 0x100; Bmp.size() < 100000; ++C)
    if (C < 0xD800 || C >= 0xE000) AppendCodePoint(Bmp, C);
  for (char32_t C = 0x20000; C < 0x20000 + 100000; ++C)
    AppendCodePoint(Astral, C);
  for (int I = 0; I < 1000000; ++I)
    Ascii += static_cast<Char>(u'a' + I % 26);
  String Pairs;  // 1,000,000 code units, 40,000 distinct ideographs
  for (int I = 0; I < 500000; ++I)
    AppendCodePoint(Pairs, 0x20000 + static_cast<char32_t>(I % 40000));
  return {{"100,000 distinct characters from U+0100 on", Bmp},
          {"100,000 distinct ideographs of the third plane", Astral},
          {"1,000,000 ASCII letters", Ascii},
          {"500,000 third-plane ideographs (1,000,000 code units)", Pairs}};
}

struct Figures {
  Timing Paste, Floor, KeyAtEnd, KeyAtStart;
};

// A fresh form with a focused edit in a font size of its own; pastes the text twice (the
// second time as the floor) and types a key at the end and at the start.
Figures RunOnce(const String& Text, int32_t FontHeight) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 240, 60);
  auto* Engine = new TKyControlEngine(Form.get());
  Engine->SetTagretControl(Form.get());
  auto* Edit = new TKyCustomEdit(Form.get());
  Edit->SetControlEngine(Engine);
  Edit->SetBounds(20, 20, 180, 21);
  Edit->Font()->SetHeight(FontHeight);
  Form->Show();
  Headless::RunUntilIdle();
  Headless::Click(Form.get(), {25, 30});
  Headless::RunUntilIdle();
  Clipboard()->SetAsText(Text);
  const auto Paste = [] {
    Headless::Chord({VK_LCONTROL}, 'V');
    Headless::RunUntilIdle();
  };
  const auto Key = [] {
    Headless::Type(u"x");
    Headless::RunUntilIdle();
  };
  Figures Result;
  Result.Paste = Time(Paste);
  Result.KeyAtEnd = Time(Key);
  Headless::Tap(VK_HOME);
  Headless::RunUntilIdle();
  Result.KeyAtStart = Time(Key);
  Edit->SetText(u"");
  Headless::RunUntilIdle();
  Result.Floor = Time(Paste);
  return Result;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

std::string LoadAverage() {
  std::ifstream File("/proc/loadavg");
  std::string One;
  File >> One;
  return One;
}

}  // namespace

int main() {
  Headless::Use();
  Application->Initialize();
  TFakeMultimediaTimer Fake{1000};  // never ticks: no blink falls inside a measure
  SetMultimediaTimer(&Fake);
  constexpr int kRuns = 5;
  const std::vector<PasteKind> AllKinds = Kinds();
  std::vector<std::vector<Figures>> Runs(AllKinds.size());
  // Interleaved: each round runs every kind once, so that a change of load touches all alike.
  int32_t Height = -11;
  for (int Round = 0; Round < kRuns; ++Round)
    for (size_t K = 0; K < AllKinds.size(); ++K)
      Runs[K].push_back(RunOnce(AllKinds[K].Text, Height--));
  std::printf("load average (1 min) after the runs: %s; medians of %d runs, ms wall / ms CPU\n\n",
              LoadAverage().c_str(), kRuns);
  std::printf(
      "| paste | paste | floor (measured already) | paste / floor (CPU) | first key at "
      "end | first key at start |\n|---|---|---|---|---|---|\n");
  for (size_t K = 0; K < AllKinds.size(); ++K) {
    const auto Pick = [&](Timing Figures::*Which, bool Cpu) {
      std::vector<double> Values;
      for (const Figures& Run : Runs[K])
        Values.push_back(Cpu ? (Run.*Which).CpuMs : (Run.*Which).WallMs);
      return Median(Values);
    };
    std::printf("| %s | %.1f / %.1f | %.1f / %.1f | %.2f | %.1f / %.1f | %.1f / %.1f |\n",
                AllKinds[K].Name, Pick(&Figures::Paste, false), Pick(&Figures::Paste, true),
                Pick(&Figures::Floor, false), Pick(&Figures::Floor, true),
                Pick(&Figures::Paste, true) / Pick(&Figures::Floor, true),
                Pick(&Figures::KeyAtEnd, false), Pick(&Figures::KeyAtEnd, true),
                Pick(&Figures::KeyAtStart, false), Pick(&Figures::KeyAtStart, true));
  }
  KyTimerFinalization();
  Headless::RunUntilIdle();
  return 0;
}
