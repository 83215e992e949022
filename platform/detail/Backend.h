#pragma once
// The window system behind the forms: real windows through SDL, or offscreen windows for tests
// and scripted runs. The core calls a backend on the main thread only.

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/Graphics.h"

struct NativeWindowParams {
  std::string Title;  // UTF-8
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  int32_t Left = 0;  // screen position of the client area, unless Centered
  int32_t Top = 0;
  bool Centered = false;
  bool Resizable = true;
  bool Dialog = false;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // True for the offscreen backend chosen because no display was reachable.
  virtual bool IsFallback() const { return false; }

  // Native windows, identified by the form's HWND.
  virtual void CreateWindow(HWND Window, const NativeWindowParams& Params) = 0;
  virtual void DestroyWindow(HWND Window) = 0;
  virtual void ShowWindow(HWND Window, bool Show) = 0;
  virtual void SetTitle(HWND Window, const std::string& Title) = 0;
  virtual void SetClientSize(HWND Window, int32_t Width, int32_t Height) = 0;
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin(HWND Window) = 0;
  virtual void MoveWindow(HWND Window, TPoint ClientOrigin) = 0;
  // Asks the desktop to give the window the keyboard focus.
  virtual void ActivateWindow(HWND Window) = 0;
  // Copies the rectangles of the back buffer to the screen.
  virtual void Present(HWND Window, cairo_surface_t* BackBuffer,
                       const std::vector<TRect>& Rects) = 0;

  virtual TRect DesktopRect() = 0;
  virtual TPoint CursorPos() = 0;
  virtual void SetCursorShape(TCursor Cursor) = 0;
  virtual void CaptureMouse(bool Capture) = 0;
  // Where text is being typed in the window (a rectangle of the screen), so that an input
  // method opens its candidate window beside it.
  virtual void SetTextInputRect(HWND Window, const TRect& ScreenRect) = 0;
  // Turns the input method on or off (off, keys type plain characters); on at start.
  virtual void SetInputMethodOpen(bool Open) = 0;
  // Makes the input method drop the composition under way, committing nothing.
  virtual void ResetInputMethod() = 0;

  // Raw clipboard bytes (UTF-8 as the desktop offers them), whole, of any size: empty when the
  // clipboard holds no text. False, with Utf8 left alone, when the program that holds the
  // clipboard stopped sending its text before it was whole.
  virtual bool ClipboardText(std::string& Utf8) = 0;
  virtual bool HasClipboardText() = 0;
  // False when the window system gave the clipboard to nobody: it stays as it was.
  virtual bool SetClipboardText(const std::string& Utf8) = 0;
  // The primary selection (X11's), raw UTF-8; a window system without one keeps nothing.
  virtual std::string PrimarySelectionText() { return {}; }
  virtual void SetPrimarySelectionText(const std::string&) {}

  // A descriptor that becomes readable when events arrive, or -1 when there is none.
  virtual int EventDescriptor() = 0;
  // True when events wait that EventDescriptor will not signal: a window system's client
  // library reads whatever the server has sent whenever it waits for a reply (presenting a
  // frame, say), and keeps it in its own queue. The loop asks this just before it sleeps.
  virtual bool HasQueuedEvents() { return false; }
  // Translates every pending event into input for the core, without blocking.
  virtual void PumpEvents() = 0;
  // How long the loop may sleep on EventDescriptor before pumping again (-1: until woken).
  virtual int WaitTimeoutMs() { return -1; }
  // Called when a loop has nothing to do and would sleep; true when the backend produced
  // work instead (scripted input of offscreen runs).
  virtual bool Idle() { return false; }
};

// The backends that exist; null when the backend cannot start here.
Backend* CreateSdlBackend(std::string& WhyNot);
Backend* CreateHeadlessBackend(bool Fallback);

// Lets Xlib keep the parsed Compose table between starts (XCOMPOSECACHE). It changes the
// process's environment, so it runs before the program starts any thread.
void UseComposeCache();
