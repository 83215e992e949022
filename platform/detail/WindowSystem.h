#pragma once
// The window system behind the forms, put together: the backend, the window table, the main
// thread's queue and the input targets, and the two steps of the loop that use them all (the
// paint cycle, and running until idle). Each part lives in a file of its own. Everything that
// reaches the backend goes through here, a native window's calls keyed by its handle.

#include <string>

#include "platform/detail/Backend.h"
#include "platform/detail/InputTargets.h"
#include "platform/detail/MessageQueue.h"
#include "platform/detail/WindowTable.h"

class WindowSystem {
 public:
  static WindowSystem& Instance();

  // The backend; the offscreen one when none was set. Only the window system and the
  // backends themselves use it.
  Backend* CurrentBackend();
  // Sets the backend (owned from then on); Application->Initialize or a test chooses it.
  void SetBackend(Backend* NewBackend);
  bool HasBackend() const { return FBackend != nullptr; }
  // Real windows through SDL when a display is reachable; otherwise the offscreen backend as
  // a fallback, said in one line on standard error.
  void ChooseDesktopBackend();
  // True for the offscreen backend chosen because no display was reachable.
  bool IsFallback() { return CurrentBackend()->IsFallback(); }

  WindowTable& Windows() { return FWindows; }
  MessageQueue& Queue() { return FQueue; }
  InputTargets& Targets() { return FTargets; }

  // A receiver's window gets a native window and a back buffer of the client size.
  void CreateNative(HWND Window, const NativeWindowParams& Params);
  // The surface of a receiver's window, or null.
  WindowSurface* Surface(HWND Window);
  // Removes a window: its native window, its surface, and its place as a target.
  void Destroy(HWND Window);

  // ---- A native window, by its handle.
  void SetTitle(HWND Window, const std::string& Utf8);
  void ShowNative(HWND Window, bool Show);
  // The back buffer and the native client take the new size together.
  void SetClientSize(HWND Window, int32_t Width, int32_t Height);
  void MoveNative(HWND Window, TPoint ClientOrigin);
  // Asks the desktop to give the window the keyboard focus.
  void Activate(HWND Window);
  // Screen position of the client area's top-left corner.
  TPoint ClientOrigin(HWND Window);
  // Where text is typed in the window (screen coordinates), for the input method's candidates.
  void SetTextInputRect(HWND Window, const TRect& ScreenRect);
  // Presents again what is already painted (the desktop lost the window's pixels).
  void PresentValid(HWND Window);

  // ---- The desktop. Cursor and capture go to a backend only once one exists.
  TRect DesktopRect();
  TPoint CursorPos();
  void SetCursorShape(TCursor Cursor);
  void CaptureMouse(bool Capture);
  void SetInputMethodOpen(bool Open);
  void ResetInputMethod();
  // The clipboard and the primary selection, raw UTF-8 (see Backend).
  bool ClipboardText(std::string& Utf8);
  bool HasClipboardText();
  bool SetClipboardText(const std::string& Utf8);
  std::string PrimarySelectionText();
  void SetPrimarySelectionText(const std::string& Utf8);

  // A control or window that goes away stops being a target: hover and capture (whose native
  // capture is let go).
  void ForgetControl(TControl* Control);

  // ---- The loop.
  // Translates the backend's pending events into queued input, without blocking, and makes
  // everything queued then the batch to deliver before the next pump.
  void PumpEvents();
  // Nothing to do: lets the backend make work (scripted input), or sleeps until there is some.
  void IdleOrWait();
  // Sleeps until the backend or a post has something, or the timeout passes (-1: none).
  void Wait(int TimeoutMs);
  // Paints every window with an invalid region and presents the painted rectangles.
  void PaintAll();
  // Pumps the backend, delivers everything, paints; repeats until nothing is left.
  void ProcessUntilIdle();

 private:
  WindowSystem() = default;

  Backend* FBackend = nullptr;
  WindowTable FWindows;
  MessageQueue FQueue{FWindows};
  InputTargets FTargets{FWindows};
};
