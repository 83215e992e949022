// Another program on the X clipboard that misbehaves, for the end-to-end tests: what a program
// that hangs or dies half-way through a transfer does to its peer.
//
//   ClipboardPeer stalled-owner
//     Takes the clipboard, offers UTF8_STRING and answers a request for it with the start of a
//     transfer in pieces (INCR), then never sends a piece. Prints "owner" once it owns the
//     clipboard; runs until it loses the clipboard or is killed.
//   ClipboardPeer vanishing-requestor
//     Asks the clipboard's owner for UTF8_STRING; when the answer comes in pieces, takes the
//     first go-ahead (deletes the INCR property) and ends at once, its window with it, so that
//     the owner's next piece goes to a window that no longer exists. Prints "incr" or "whole"
//     (the answer came in one property) and exits 0, or 1 when no answer came.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

Atom Intern(Display* Connection, const char* Name) {
  return XInternAtom(Connection, Name, False);
}

int StalledOwner(Display* Connection, Window Own) {
  const Atom Clipboard = Intern(Connection, "CLIPBOARD");
  const Atom Targets = Intern(Connection, "TARGETS");
  const Atom Utf8String = Intern(Connection, "UTF8_STRING");
  const Atom Incr = Intern(Connection, "INCR");
  XSetSelectionOwner(Connection, Clipboard, Own, CurrentTime);
  if (XGetSelectionOwner(Connection, Clipboard) != Own) {
    std::fprintf(stderr, "ClipboardPeer: cannot take the clipboard\n");
    return 1;
  }
  std::puts("owner");
  std::fflush(stdout);
  for (;;) {
    XEvent Event;
    XNextEvent(Connection, &Event);
    if (Event.type == SelectionClear) return 0;
    if (Event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& Request = Event.xselectionrequest;
    XSelectionEvent Reply{};
    Reply.type = SelectionNotify;
    Reply.requestor = Request.requestor;
    Reply.selection = Request.selection;
    Reply.target = Request.target;
    Reply.time = Request.time;
    Reply.property = None;
    if (Request.target == Targets) {
      const Atom Offered[] = {Targets, Utf8String};
      XChangeProperty(Connection, Request.requestor, Request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Offered), 2);
      Reply.property = Request.property;
    } else if (Request.target == Utf8String) {
      const long Size = 10'000'000;
      XChangeProperty(Connection, Request.requestor, Request.property, Incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&Size), 1);
      Reply.property = Request.property;
    }
    XSendEvent(Connection, Request.requestor, False, NoEventMask,
               reinterpret_cast<XEvent*>(&Reply));
    XFlush(Connection);
  }
}

int VanishingRequestor(Display* Connection, Window Own) {
  const Atom Clipboard = Intern(Connection, "CLIPBOARD");
  const Atom Utf8String = Intern(Connection, "UTF8_STRING");
  const Atom Incr = Intern(Connection, "INCR");
  const Atom Property = Intern(Connection, "CLIPBOARD_PEER");
  XConvertSelection(Connection, Clipboard, Utf8String, Property, Own, CurrentTime);
  XEvent Event;
  do
    XNextEvent(Connection, &Event);
  while (Event.type != SelectionNotify);
  if (Event.xselection.property == None) {
    std::fprintf(stderr, "ClipboardPeer: the owner refused UTF8_STRING\n");
    return 1;
  }
  Atom Type = None;
  int Format = 0;
  unsigned long Items = 0, After = 0;
  unsigned char* Data = nullptr;
  XGetWindowProperty(Connection, Own, Property, 0, 0, True, AnyPropertyType, &Type, &Format, &Items,
                     &After, &Data);
  if (Data != nullptr) XFree(Data);
  if (Type == Incr) XDeleteProperty(Connection, Own, Property);  // the go-ahead
  std::puts(Type == Incr ? "incr" : "whole");
  XDestroyWindow(Connection, Own);
  XSync(Connection, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool Owner = argc == 2 && std::strcmp(argv[1], "stalled-owner") == 0;
  const bool Requestor = argc == 2 && std::strcmp(argv[1], "vanishing-requestor") == 0;
  if (!Owner && !Requestor) {
    std::fprintf(stderr, "usage: %s stalled-owner|vanishing-requestor\n", argv[0]);
    return 2;
  }
  Display* Connection = XOpenDisplay(nullptr);
  if (Connection == nullptr) {
    std::fprintf(stderr, "ClipboardPeer: cannot open the X display\n");
    return 1;
  }
  const Window Own =
      XCreateSimpleWindow(Connection, DefaultRootWindow(Connection), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(Connection, Own, PropertyChangeMask);
  const int Result = Owner ? StalledOwner(Connection, Own) : VanishingRequestor(Connection, Own);
  XCloseDisplay(Connection);
  return Result;
}
