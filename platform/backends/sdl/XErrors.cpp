#include "platform/backends/sdl/XErrors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

using XlibHandler = int (*)(Display*, XErrorEvent*);

XlibHandler Replaced = nullptr;
bool Installed = false;

struct Route {
  Display* Connection = nullptr;
  XErrorSink Sink = nullptr;
  void* Context = nullptr;
};
Route Routed;  // one connection is routed: the clipboard's

// Xlib calls the handler from inside whatever call read the error's reply; it may not make
// requests on the connection, but may ask Xlib for the error's text (its default handler does).
int ReportAndGoOn(Display* Connection, XErrorEvent* Error) {
  if (Connection == Routed.Connection && Routed.Sink != nullptr) {
    Routed.Sink(Routed.Context, Error->resourceid, Error->error_code);
    return 0;
  }
  char Text[160] = {};
  XGetErrorText(Connection, Error->error_code, Text, sizeof Text);
  std::fprintf(stderr,
               "X error: %s (request %d.%d, resource 0x%lx, serial %lu); the program goes on\n",
               Text, Error->request_code, Error->minor_code, Error->resourceid, Error->serial);
  return 0;
}

}  // namespace

void InstallXErrorHandler() {
  if (Installed) return;
  Replaced = XSetErrorHandler(ReportAndGoOn);
  Installed = true;
}

void RemoveXErrorHandler() {
  if (!Installed) return;
  // Put back only over our own: a handler installed after ours stays its installer's business.
  const XlibHandler Current = XSetErrorHandler(Replaced);
  if (Current != ReportAndGoOn) XSetErrorHandler(Current);
  Installed = false;
  Replaced = nullptr;
}

void RouteXErrors(_XDisplay* Connection, XErrorSink Sink, void* Context) {
  Routed = Sink != nullptr ? Route{Connection, Sink, Context} : Route{};
}
