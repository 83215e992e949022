// A helper of the end-to-end tests: sends, in one write, the press of a key, a move of the
// pointer and the release of the key, so that the program with the focus reads the three events
// together (xdotool sends each on its own, and the program may read each alone).
//
//   KeyBurst <keysym name>     e.g. KeyBurst h

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: KeyBurst <keysym name>\n");
    return 2;
  }
  Display* Connection = XOpenDisplay(nullptr);
  if (Connection == nullptr) {
    std::fprintf(stderr, "KeyBurst: cannot open the display\n");
    return 1;
  }
  const KeySym Sym = XStringToKeysym(argv[1]);
  const KeyCode Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(Connection, Sym);
  if (Code == 0) {
    std::fprintf(stderr, "KeyBurst: no key types %s\n", argv[1]);
    XCloseDisplay(Connection);
    return 1;
  }
  XTestFakeKeyEvent(Connection, Code, True, CurrentTime);
  XTestFakeRelativeMotionEvent(Connection, 3, 0, CurrentTime);
  XTestFakeKeyEvent(Connection, Code, False, CurrentTime);
  XSync(Connection, False);
  XCloseDisplay(Connection);
  return 0;
}
