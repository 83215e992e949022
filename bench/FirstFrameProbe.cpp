// Measures, from outside a program, how long it takes from exec to its first frame on screen.
//
//   FirstFrameProbe [--title T] [--background RRGGBB|any] [--timeout-ms N] -- COMMAND [ARGS...]
//
// Starts COMMAND, then watches the X server until a window titled T (default "Tessaly Demo")
// shows the demo's whole picture: the form's background colour (default F0F0F0; with "any",
// one colour in all four corners, for a toolkit with a face colour of its own) in its corners,
// dark label text where the labels are, and a dark caption on the second button, which the
// demo and the peers of bench/peers/ all paint last. Then it prints one line
// "first_frame_us <microseconds> pid <pid> cpu_us <microseconds>",
// the last figure being the CPU time (user + system) that COMMAND's threads have spent by then,
// keeps running until COMMAND exits and returns COMMAND's exit status, so that a script can
// read COMMAND's /proc entries while it runs and stop it by its pid.
//
// Reading the pixels over the X connection costs a fraction of a millisecond, where spawning
// a screenshot tool for every look would cost tens of milliseconds and blur the figure.
//
// The CPU time is read from the process's CPU clock (clock_getcpuclockid), which the kernel
// keeps in nanoseconds for the whole thread group, threads that have already ended included:
// summing /proc/PID/task/*/schedstat would miss a helper thread that did its work and was
// joined before the frame, and /proc/PID/stat counts in 10 ms ticks.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/XWindows.h"

namespace {

// What the demo's first frame looks like: the clBtnFace background, the two labels (black
// text from (24,16) and (24,48), 11-pixel font) inside the first rectangle, and the caption of
// the second button (at (128,80), 75 x 25) inside the second.
constexpr unsigned long kDefaultBackground = 0xF0F0F0;
constexpr long kAnyBackground = -1;
struct Area {
  int left, top, right, bottom;
};
constexpr Area kLabelText{24, 16, 110, 66};
constexpr Area kButtonCaption{130, 83, 200, 102};
constexpr int kDarkChannel = 0x60;  // a channel at or below this is part of a glyph's stroke

constexpr long kPollIntervalNs = 1'000'000;

unsigned long ToRgb(const XImage* image, unsigned long pixel) {
  auto channel = [pixel](unsigned long mask) -> unsigned long {
    if (mask == 0) return 0;
    unsigned long value = pixel & mask;
    while ((mask & 1) == 0) {
      mask >>= 1;
      value >>= 1;
    }
    return value * 255 / mask;
  };
  return (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) |
         channel(image->blue_mask);
}

bool HasDarkPixel(XImage* image, const Area& area) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const unsigned long rgb = ToRgb(image, XGetPixel(image, x, y));
      if (((rgb >> 16) & 0xFF) <= kDarkChannel && ((rgb >> 8) & 0xFF) <= kDarkChannel &&
          (rgb & 0xFF) <= kDarkChannel)
        return true;
    }
  }
  return false;
}

bool ShowsFirstFrame(Display* display, Window window, long background) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  if (attributes.map_state != IsViewable) return false;
  if (attributes.width < kButtonCaption.right || attributes.height < kButtonCaption.bottom)
    return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;

  const int right = attributes.width - 1;
  const int bottom = attributes.height - 1;
  const unsigned long corner = ToRgb(image, XGetPixel(image, 0, 0));
  const unsigned long expected =
      background == kAnyBackground ? corner : static_cast<unsigned long>(background);
  const bool shows = corner == expected && ToRgb(image, XGetPixel(image, right, 0)) == expected &&
                     ToRgb(image, XGetPixel(image, 0, bottom)) == expected &&
                     ToRgb(image, XGetPixel(image, right, bottom)) == expected &&
                     HasDarkPixel(image, kLabelText) && HasDarkPixel(image, kButtonCaption);
  XDestroyImage(image);
  return shows;
}

int ExitStatusOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Stopped by the caller's signal after the measurement: that is the normal end.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 1;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--title T] [--background RRGGBB|any] [--timeout-ms N] -- COMMAND "
               "[ARGS...]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "Tessaly Demo";
  long timeout_ms = 10'000;
  long background = kDefaultBackground;
  int first_command_arg = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      first_command_arg = i + 1;
      break;
    }
    if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (std::strcmp(argv[i], "--background") == 0 && i + 1 < argc) {
      ++i;
      background =
          std::strcmp(argv[i], "any") == 0 ? kAnyBackground : std::strtol(argv[i], nullptr, 16);
    } else if (std::strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
      timeout_ms = std::strtol(argv[++i], nullptr, 10);
    } else {
      return Usage(argv[0]);
    }
  }
  if (first_command_arg < 0 || first_command_arg >= argc || timeout_ms <= 0) return Usage(argv[0]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "FirstFrameProbe: cannot open the X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  const Window root = DefaultRootWindow(display);
  if (FindWindow(display, root, title) != 0) {
    std::fprintf(stderr, "FirstFrameProbe: a window titled \"%s\" is already open\n",
                 title.c_str());
    return 1;
  }

  const long long start_ns = NowNs();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("FirstFrameProbe: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[first_command_arg], argv + first_command_arg);
    std::perror("FirstFrameProbe: exec");
    _exit(127);
  }

  const long long deadline_ns = start_ns + timeout_ms * 1'000'000LL;
  Window window = 0;
  long long seen_ns = 0;
  long long cpu_us = -1;
  while (NowNs() < deadline_ns) {
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "FirstFrameProbe: the program exited before its first frame\n");
      return 1;
    }
    if (window == 0) window = FindWindow(display, root, title);
    if (window != 0 && ShowsFirstFrame(display, window, background)) {
      seen_ns = NowNs();
      timespec cpu{};
      if (clockid_t clock = 0;
          clock_getcpuclockid(child, &clock) == 0 && clock_gettime(clock, &cpu) == 0)
        cpu_us = static_cast<long long>(cpu.tv_sec) * 1'000'000 + cpu.tv_nsec / 1000;
      break;
    }
    const timespec pause{0, kPollIntervalNs};
    nanosleep(&pause, nullptr);
  }
  XCloseDisplay(display);

  if (seen_ns == 0) {
    std::fprintf(stderr, "FirstFrameProbe: no first frame within %ld ms\n", timeout_ms);
    kill(child, SIGTERM);
    ExitStatusOf(child);
    return 1;
  }
  if (cpu_us < 0) {
    std::fprintf(stderr, "FirstFrameProbe: cannot read the program's CPU clock\n");
    kill(child, SIGTERM);
    ExitStatusOf(child);
    return 1;
  }
  std::printf("first_frame_us %lld pid %d cpu_us %lld\n", (seen_ns - start_ns) / 1000,
              static_cast<int>(child), cpu_us);
  std::fflush(stdout);
  return ExitStatusOf(child);
}
