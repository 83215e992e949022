// Types into a running program's focused single-line input from outside, as a user at the
// keyboard would, and reads the CPU time the program spends on it, for bench/keystroke_cpu.sh.
//
//   KeyCpuProbe --title T --pid PID --keys N
//
// The program holds one input with the focus and the caret at the end of its text. The probe
// finds the window titled T, gives it the X input focus and lets it settle for a second (focus
// animations, first caret phases, lazily loaded fonts). It types kWarmUpKeys keys untimed
// (caches, glyph tables), waits until the program is quiet (below) and reads the process's CPU
// time. Then it sends N keys
// through the XTEST extension, which is how xdotool sends a key, so each one takes the
// program's whole path from the X server on: 'x' (press and release) and BackSpace in turn, so
// that the text's length stays where it started. The next key is sent once the program has
// handled the last one, which the probe learns, looking every kPollNs, from either of two signs:
//   - the window's pixels: at least kChangedColumns pixel columns differ from a picture taken
//     before the key (a blinking caret is one to three columns wide; a typed or erased
//     character and the caret moving past it are more);
//   - the process's CPU time: it has grown since the key was sent and then stayed the same for
//     kQuietNs with no thread running or waiting to run (on a loaded machine a thread that is
//     runnable but not running gains no CPU time either). kQuietNs is longer than a 60 Hz
//     frame, so a toolkit whose frame clock puts the paint off to the next frame shows its
//     pixels first. A toolkit may handle a key without showing it: FLTK 1.3 on X11 draws text in
//     16-bit coordinates, so in a line some 60,000 pixels wide the end, where the keys go, is
//     not on screen. A program whose timers tick every millisecond never goes quiet and is
//     paced by its pixels alone.
// A key with neither sign within kKeyTimeoutNs counts as missed. After the last key the probe
// waits until the program is quiet again and reads the CPU time a second time: the keys' CPU is
// the difference, over the wall time between the two reads. Quiet means that two successive
// kQuietWindowNs windows cost the program nearly the same CPU time: work a key leaves for
// later (GTK spends some 300 ms of CPU in the second after a burst of keys at 10,000
// characters) is done, and only what the program does when idle goes on.
//
// Then, without a key, it reads the CPU time over the same wall time once more: what the
// program spends idle in that time (timers, a blinking caret) is in the first figure too, and
// the script subtracts it for the idle-corrected figure.
//
// CPU time is user + system time of every thread of the process: the first field of
// /proc/PID/task/*/schedstat, in nanoseconds (/proc/PID/stat counts in 10 ms ticks). The main
// thread's own share (/proc/PID/task/PID/schedstat) is read at the same points: it shows what the
// event loop and the painting cost apart from the threads beside them, such as a timer thread.
//
// Prints "keys N", "cpu_ns C", "wall_ns W", "idle_cpu_ns I", "main_cpu_ns", "main_idle_cpu_ns"
// (the main thread's share of C and I), "by_pixels P" (keys paced by the pixels; the others were
// paced by the CPU time) and "missed M", one per line.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/ProcessCpu.h"
#include "support/XWindows.h"

namespace {

constexpr int kWarmUpKeys = 40;
constexpr int kChangedColumns = 4;
constexpr long long kPollNs = 100'000;
constexpr long long kQuietNs = 20'000'000;
constexpr long long kKeyTimeoutNs = 2'000'000'000;
constexpr long long kSettleNs = 1'000'000'000;
constexpr long long kQuietWindowNs = 250'000'000;
constexpr long long kQuietSlackNs = 1'000'000;  // or a quarter of the window's figure
constexpr long long kQuietTimeoutNs = 20'000'000'000;
constexpr long long kFindTimeoutNs = 30'000'000'000;

void SleepNs(long long ns) {
  const timespec pause{static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&pause, nullptr);
}

struct Picture {
  int width = 0;
  std::vector<unsigned long> pixels;  // packed pixel values, row by row; empty if unreadable
};

Picture ReadWindow(Display* display, Window window) {
  Picture picture;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 ||
      attributes.height <= 0)
    return picture;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = attributes.width;
  picture.pixels.reserve(static_cast<size_t>(attributes.width) * attributes.height);
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      picture.pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return picture;
}

int ChangedColumns(const Picture& before, const Picture& now) {
  if (before.width != now.width || before.pixels.size() != now.pixels.size() ||
      before.pixels.empty())
    return 0;
  const int height = static_cast<int>(before.pixels.size()) / before.width;
  int changed = 0;
  for (int x = 0; x < before.width; ++x) {
    for (int y = 0; y < height; ++y) {
      const size_t i = static_cast<size_t>(y) * before.width + x;
      if (before.pixels[i] != now.pixels[i]) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

enum class THandled { ByPixels, ByCpu, Missed };

// Sends one key (press, release) and waits until the program has handled it.
THandled TypeKey(Display* display, Window window, int pid, KeyCode key) {
  const Picture before = ReadWindow(display, window);
  const long long cpu_sent = ProcessCpuNs(pid);
  const long long start = NowNs();
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
  long long cpu_seen = cpu_sent;
  long long cpu_changed_at = start;
  for (;;) {
    SleepNs(kPollNs);
    if (ChangedColumns(before, ReadWindow(display, window)) >= kChangedColumns)
      return THandled::ByPixels;
    const long long now = NowNs();
    const long long cpu = ProcessCpuNs(pid);
    if (cpu != cpu_seen) {
      cpu_seen = cpu;
      cpu_changed_at = now;
    } else if (cpu_seen != cpu_sent && now - cpu_changed_at >= kQuietNs &&
               !AnyThreadRunnable(pid)) {
      return THandled::ByCpu;
    }
    if (now - start > kKeyTimeoutNs) return THandled::Missed;
  }
}

Window WaitForWindow(Display* display, const std::string& title) {
  const long long start = NowNs();
  while (NowNs() - start < kFindTimeoutNs) {
    const Window window = FindWindow(display, DefaultRootWindow(display), title, true);
    if (window != 0) return window;
    SleepNs(10'000'000);
  }
  return 0;
}

// Waits until two successive windows cost nearly the same CPU time; false after the timeout.
bool WaitUntilQuiet(int pid) {
  const long long start = NowNs();
  long long before = ProcessCpuNs(pid);
  long long last = -1;
  while (NowNs() - start < kQuietTimeoutNs) {
    SleepNs(kQuietWindowNs);
    const long long now = ProcessCpuNs(pid);
    const long long spent = now - before;
    before = now;
    if (last >= 0) {
      const long long difference = spent > last ? spent - last : last - spent;
      if (difference <= kQuietSlackNs || difference * 4 <= last) return true;
    }
    last = spent;
  }
  return false;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s --title T --pid PID --keys N\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  int pid = 0;
  int keys = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--title") == 0)
      title = argv[i + 1];
    else if (std::strcmp(argv[i], "--pid") == 0)
      pid = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--keys") == 0)
      keys = std::atoi(argv[i + 1]);
    else
      return Usage(argv[0]);
  }
  if (argc % 2 == 0 || title.empty() || pid <= 0 || keys <= 0) return Usage(argv[0]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "KeyCpuProbe: cannot open the X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "KeyCpuProbe: the X server has no XTEST extension\n");
    return 1;
  }
  const Window window = WaitForWindow(display, title);
  if (window == 0) {
    std::fprintf(stderr, "KeyCpuProbe: no window titled \"%s\" on screen\n", title.c_str());
    return 1;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  SleepNs(kSettleNs);

  const KeyCode typed = XKeysymToKeycode(display, XK_x);
  const KeyCode erase = XKeysymToKeycode(display, XK_BackSpace);
  int missed = 0;
  for (int i = 0; i < kWarmUpKeys; ++i)
    if (TypeKey(display, window, pid, i % 2 == 0 ? typed : erase) == THandled::Missed) ++missed;
  if (missed > kWarmUpKeys / 2) {
    std::fprintf(stderr, "KeyCpuProbe: the window showed %d of %d warm-up keys\n",
                 kWarmUpKeys - missed, kWarmUpKeys);
    return 1;
  }
  missed = 0;
  int by_pixels = 0;

  const bool quiet_before = WaitUntilQuiet(pid);
  const long long cpu_before = ProcessCpuNs(pid);
  const long long main_before = MainThreadCpuNs(pid);
  const long long wall_before = NowNs();
  for (int i = 0; i < keys; ++i) {
    const THandled handled = TypeKey(display, window, pid, i % 2 == 0 ? typed : erase);
    if (handled == THandled::Missed) ++missed;
    if (handled == THandled::ByPixels) ++by_pixels;
  }
  const bool quiet_after = WaitUntilQuiet(pid);
  const long long cpu_after = ProcessCpuNs(pid);
  const long long main_after = MainThreadCpuNs(pid);
  const long long wall = NowNs() - wall_before;

  const long long idle_before = ProcessCpuNs(pid);
  const long long main_idle_before = MainThreadCpuNs(pid);
  SleepNs(wall);
  const long long idle_after = ProcessCpuNs(pid);
  const long long main_idle_after = MainThreadCpuNs(pid);
  XCloseDisplay(display);
  if (cpu_before < 0 || cpu_after < 0 || idle_before < 0 || idle_after < 0 || main_before < 0 ||
      main_after < 0 || main_idle_before < 0 || main_idle_after < 0) {
    std::fprintf(stderr, "KeyCpuProbe: process %d is gone\n", pid);
    return 1;
  }
  if (!quiet_before || !quiet_after)
    std::fprintf(stderr, "KeyCpuProbe: the program did not go quiet %s the keys\n",
                 quiet_before ? "after" : "before");
  std::printf(
      "keys %d\ncpu_ns %lld\nwall_ns %lld\nidle_cpu_ns %lld\nmain_cpu_ns %lld\nmain_idle_cpu_ns "
      "%lld\nby_pixels %d\nmissed %d\n",
      keys, cpu_after - cpu_before, wall, idle_after - idle_before, main_after - main_before,
      main_idle_after - main_idle_before, by_pixels, missed);
  return missed > keys / 10 ? 1 : 0;
}
