#pragma once
// The program's handler of X protocol errors, for SDL's connection and the clipboard's own.
//
// Xlib's default handler prints the error and ends the process, and SDL's (which restores
// changed display modes first) passes on to it: one refused request, a property too large for
// the server, say, would end a program that can carry on. Errors are asynchronous replies to
// requests made long before, so nothing can undo the request anyway; the handler reports the
// error on standard error and the program goes on. SDL's own short-lived handlers, which it
// installs around a few requests and removes after them, keep working: they take this one as
// the handler to put back.

// Xlib's Display, whose name is Xlib's to choose.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

// Receives the errors of one connection instead of the report: the resource the failed
// request named (a window, say) and the error's code. Main thread.
using XErrorSink = void (*)(void* Context, unsigned long Resource, int ErrorCode);

// Installs the handler (after SDL has opened its connection) and removes it again, putting
// back the handler it replaced (before SDL closes its connection). Main thread.
void InstallXErrorHandler();
void RemoveXErrorHandler();

// Sends the errors of Display to Sink instead of reporting them; a null Sink stops that.
void RouteXErrors(_XDisplay* Display, XErrorSink Sink, void* Context);
