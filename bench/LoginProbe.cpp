// Drives a running login dialog from outside, as a user at the keyboard would, for
// bench/login_peers.sh: the demo, the floor and the FLTK and GTK peers all lay out the same
// 228 x 128 dialog, with the user-name box at (74, 11) and 131 x 21 pixels.
//
//   LoginProbe --title T --pid PID keys N   times N typed characters from key to pixels
//   LoginProbe --title T --pid PID idle S   CPU time of the process over S seconds of idle
//
// Both first give the dialog the focus and put it into the user-name box: the X input focus on
// the window titled T, then a click of the first button at (94, 21), inside the box, sent
// through the XTEST extension. Then they wait half a second for the dialog to settle (focus
// animations, the caret's first phase).
//
// keys: one sample is the time from the moment the probe sends the key 'm' (press and release
// through XTEST, which is how xdotool sends a key, then a flush of the connection) until a
// change shows in the box's pixels, read back with XGetImage every 0.1 ms. The box's inside
// (the box less two pixels on every side) is compared with a picture taken just before the key;
// a change counts once at least 4 pixel columns differ, which a blinking caret (1 or 2 columns
// wide) never does and a typed 'm' (its glyph and the caret moving past it) always does.
// Backspace then takes the character away, timed the same way but not reported, so every
// sample types into the same empty box. Between keys the probe waits 20 to 40 ms, longer than a
// frame of any toolkit's frame clock, so no sample waits for a frame throttle. Prints one line
// "key_us <microseconds>" per sample and one "missed <count>" for keys that showed no change
// within a second.
//
// idle: CPU time (user + system, all threads; the per-thread run times of
// /proc/PID/task/*/schedstat, which count in nanoseconds where /proc/PID/stat counts in 10 ms
// ticks) spent over S seconds while the pointer rests on the box and nothing happens. Prints
// "idle_cpu_s <seconds>".

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/ProcessCpu.h"
#include "support/XWindows.h"

namespace {

// The user-name box, in window coordinates, and the part of it that is compared.
constexpr int kBoxLeft = 74;
constexpr int kBoxTop = 11;
constexpr int kBoxWidth = 131;
constexpr int kBoxHeight = 21;
constexpr int kInset = 2;
constexpr int kChangedColumns = 4;

constexpr long long kPollNs = 100'000;
constexpr long long kKeyTimeoutNs = 1'000'000'000;
constexpr long long kSettleNs = 500'000'000;

void SleepNs(long long ns) {
  const timespec pause{static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&pause, nullptr);
}

// The pixels of the box's inside, as packed 32-bit values row by row; empty if unreadable.
std::vector<unsigned long> ReadBox(Display* display, Window window) {
  constexpr int width = kBoxWidth - 2 * kInset;
  constexpr int height = kBoxHeight - 2 * kInset;
  XImage* image = XGetImage(display, window, kBoxLeft + kInset, kBoxTop + kInset, width, height,
                            AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

int ChangedColumns(const std::vector<unsigned long>& before,
                   const std::vector<unsigned long>& now) {
  constexpr int width = kBoxWidth - 2 * kInset;
  if (before.size() != now.size() || before.empty()) return 0;
  const int height = static_cast<int>(before.size()) / width;
  int changed = 0;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (before[i] != now[i]) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

// Sends one key (press, release) and returns the nanoseconds until the box shows it, or -1.
long long TimeKey(Display* display, Window window, KeyCode key) {
  const std::vector<unsigned long> before = ReadBox(display, window);
  if (before.empty()) return -1;
  const long long start = NowNs();
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
  for (;;) {
    const std::vector<unsigned long> now = ReadBox(display, window);
    const long long seen = NowNs();
    if (ChangedColumns(before, now) >= kChangedColumns) return seen - start;
    if (seen - start > kKeyTimeoutNs) return -1;
    SleepNs(kPollNs);
  }
}

// The X input focus on the window, then a click inside the user-name box.
void FocusUserNameBox(Display* display, Window window) {
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), kBoxLeft + 20,
                        kBoxTop + kBoxHeight / 2, &x, &y, &child);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  SleepNs(kSettleNs);
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s --title T --pid PID (keys N | idle SECONDS)\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  int pid = 0;
  std::string mode;
  double amount = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (std::strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
      pid = std::atoi(argv[++i]);
    } else if ((std::strcmp(argv[i], "keys") == 0 || std::strcmp(argv[i], "idle") == 0) &&
               i + 1 < argc) {
      mode = argv[i];
      amount = std::atof(argv[++i]);
    } else {
      return Usage(argv[0]);
    }
  }
  if (title.empty() || pid <= 0 || mode.empty() || amount <= 0) return Usage(argv[0]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "LoginProbe: cannot open the X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "LoginProbe: the X server has no XTEST extension\n");
    return 1;
  }
  const Window window = FindWindow(display, DefaultRootWindow(display), title);
  if (window == 0) {
    std::fprintf(stderr, "LoginProbe: no window titled \"%s\"\n", title.c_str());
    return 1;
  }
  FocusUserNameBox(display, window);

  if (mode == "idle") {
    const long long before = ProcessCpuNs(pid);
    SleepNs(static_cast<long long>(amount * 1e9));
    const long long after = ProcessCpuNs(pid);
    if (before < 0 || after < 0) {
      std::fprintf(stderr, "LoginProbe: process %d is gone\n", pid);
      return 1;
    }
    std::printf("idle_cpu_s %.6f\n", (after - before) / 1e9);
    return 0;
  }

  const KeyCode typed = XKeysymToKeycode(display, XK_m);
  const KeyCode erase = XKeysymToKeycode(display, XK_BackSpace);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long long> pause_ns(20'000'000, 40'000'000);
  const int keys = static_cast<int>(amount);
  int missed = 0;
  for (int i = 0; i < keys; ++i) {
    const long long shown = TimeKey(display, window, typed);
    if (shown < 0)
      ++missed;
    else
      std::printf("key_us %.1f\n", shown / 1e3);
    SleepNs(pause_ns(random));
    if (TimeKey(display, window, erase) < 0) ++missed;
    SleepNs(pause_ns(random));
  }
  std::printf("missed %d\n", missed);
  XCloseDisplay(display);
  return missed > keys / 10 ? 1 : 0;
}
