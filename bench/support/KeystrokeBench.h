#pragma once
// The keystroke benchmark's common method, shared by our program (bench/EditKeystroke.cpp) and
// the peer toolkits' programs (bench/peers/), so that every toolkit is measured on the same
// text, with the same warm-up, spacing and statistics. Plain C++: no toolkit of any kind.
//
// One measured keystroke: the text holds N characters and the caret is at its end, the input
// is focused and idle; the clock starts, the toolkit is handed one key press and its release
// of the character 'x' at its own entry point for translated window-system key events, the
// toolkit runs until it has inserted the character and repainted, the repaint is flushed to
// the X server and a round trip (XSync or its equivalent) confirms that the server has drawn
// it; the clock stops. Then, untimed, a BackSpace keystroke takes the character away again
// (painted and synchronised the same way), so that every repetition starts from N characters,
// and the program sleeps kSpacing so that no toolkit's frame throttle (GTK paints at most once
// a display frame) or pending timer lands inside the next measurement.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace keystroke_bench {

// Keystrokes done and thrown away before the measured ones: caches, lazily built glyph tables.
constexpr int kWarmUp = 10;
// Longer than a 60 Hz frame, so a frame clock never delays the measured repaint.
constexpr std::chrono::milliseconds kSpacing{20};
// The character typed, and the text's pattern: a sentence of mixed letter widths and spaces.
constexpr char kTyped = 'x';
constexpr const char* kPattern = "the quick brown fox jumps over the lazy dog ";

struct Arguments {
  int Characters = 0;
  int Repetitions = 0;
};

// Parses "N REPS" at argv[First], argv[First + 1]; false when they are missing or out of range.
inline bool ParseArguments(int argc, char** argv, int First, Arguments& Out) {
  if (argc != First + 2) return false;
  char* End = nullptr;
  const long Characters = std::strtol(argv[First], &End, 10);
  if (*End != '\0' || Characters < 0 || Characters > 10'000'000) return false;
  const long Repetitions = std::strtol(argv[First + 1], &End, 10);
  if (*End != '\0' || Repetitions < 1 || Repetitions > 1'000'000) return false;
  Out.Characters = static_cast<int>(Characters);
  Out.Repetitions = static_cast<int>(Repetitions);
  return true;
}

// Parses "--window N" at argv[1], argv[2]: the program only sets up its window with N
// characters and runs its toolkit's loop, for a probe that types into it from outside
// (bench/keystroke_cpu.sh). False when the arguments are something else.
inline bool ParseWindowArguments(int argc, char** argv, Arguments& Out) {
  if (argc != 3 || std::strcmp(argv[1], "--window") != 0) return false;
  char* End = nullptr;
  const long Characters = std::strtol(argv[2], &End, 10);
  if (*End != '\0' || Characters < 0 || Characters > 10'000'000) return false;
  Out.Characters = static_cast<int>(Characters);
  return true;
}

// The first Count characters of the pattern repeated: ASCII, so one byte, one UTF-16 unit and
// one character each in every toolkit.
inline std::string MakeText(int Count) {
  std::string Text;
  Text.reserve(static_cast<std::size_t>(Count));
  const std::size_t PatternLength = std::strlen(kPattern);
  for (int I = 0; I < Count; ++I)
    Text.push_back(kPattern[static_cast<std::size_t>(I) % PatternLength]);
  return Text;
}

inline double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  if (Values.size() % 2 == 1) return Values[Middle];
  return (Values[Middle - 1] + Values[Middle]) / 2;
}

// Runs the method: Keystroke() must deliver one 'x' press and release and return once the
// repaint is on the X server; Restore() must take the character away the same way; Settle()
// handles, without waiting, whatever arrived during the spacing (timers, X events). Returns
// the median in microseconds.
template <typename KeystrokeFn, typename RestoreFn, typename SettleFn>
double Run(const Arguments& Args, KeystrokeFn Keystroke, RestoreFn Restore, SettleFn Settle) {
  std::vector<double> Micros;
  Micros.reserve(static_cast<std::size_t>(Args.Repetitions));
  for (int I = -kWarmUp; I < Args.Repetitions; ++I) {
    std::this_thread::sleep_for(kSpacing);
    Settle();
    const auto Start = std::chrono::steady_clock::now();
    Keystroke();
    const auto Stop = std::chrono::steady_clock::now();
    if (I >= 0) Micros.push_back(std::chrono::duration<double, std::micro>(Stop - Start).count());
    Restore();
  }
  return Median(std::move(Micros));
}

// The one line the benchmark script reads: "keystroke_median_us <value>" by default.
inline void PrintMedian(double Micros, const char* What = "keystroke") {
  std::printf("%s_median_us %.1f\n", What, Micros);
  std::fflush(stdout);
}

}  // namespace keystroke_bench
