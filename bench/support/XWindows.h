#pragma once
// What the X probes of bench/ share: a monotonic clock in nanoseconds, an error handler that
// lets a probe look again, and finding a top-level window by its title.

#include <X11/Xlib.h>
#include <time.h>

#include <string>

inline long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The watched window may vanish or be unmapped between two requests; such errors only mean
// "look again", so they must not end the probe the way Xlib's default handler would.
inline int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

inline bool HasTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool matches = title == name;
  XFree(name);
  return matches;
}

inline bool IsShown(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The first window under parent (depth first, parent included) titled exactly title; 0 if none.
// With shown_only, only a viewable window counts: GTK also names its hidden client-leader window
// after the program.
inline Window FindWindow(Display* display, Window parent, const std::string& title,
                         bool shown_only = false) {
  if (HasTitle(display, parent, title) && (!shown_only || IsShown(display, parent))) return parent;
  Window root = 0;
  Window parent_of_parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parent_of_parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = FindWindow(display, children[i], title, shown_only);
  }
  if (children != nullptr) XFree(children);
  return found;
}
