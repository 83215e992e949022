// Asks a top-level window to close the way a window manager does when the user clicks its
// close box: a WM_DELETE_WINDOW client message. The end-to-end tests run without a window
// manager, and xdotool can only destroy a window, which its program sees as a broken
// connection rather than a request to close.
//
//   SendClose <window id>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
    return 2;
  }
  char* End = nullptr;
  const Window Target = std::strtoul(argv[1], &End, 0);
  if (End == argv[1] || *End != '\0' || Target == 0) {
    std::fprintf(stderr, "SendClose: not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* Connection = XOpenDisplay(nullptr);
  if (Connection == nullptr) {
    std::fprintf(stderr, "SendClose: cannot open the X display\n");
    return 1;
  }
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Target;
  Event.xclient.message_type = XInternAtom(Connection, "WM_PROTOCOLS", False);
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Connection, "WM_DELETE_WINDOW", False));
  Event.xclient.data.l[1] = CurrentTime;
  const Status Sent = XSendEvent(Connection, Target, False, NoEventMask, &Event);
  XSync(Connection, False);
  XCloseDisplay(Connection);
  if (Sent == 0) {
    std::fprintf(stderr, "SendClose: the X server refused the message\n");
    return 1;
  }
  return 0;
}
