/*
 * Plays the desktop's part by keeping what the program tells it in plain fields, which a test
 * reads back or changes directly. Windows are records keyed by handle, and creating or showing one
 * takes the next number from a shared counter. Pumping events does nothing here; Idle instead runs
 * one queued action per call, and once none is left it reports that there is nothing to do, or
 * ends the program if a modal form is still open.
 */
#pragma once
// The offscreen backend's own state, which its driving API (Headless.h) reads and scripts:
// windows are back buffers only, input comes from the test API, the clipboard lives in
// memory. Internal to the platform.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/detail/WindowSystem.h"

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(bool Fallback) : FFallback(Fallback) {}
  const char* Name() const override { return "headless"; }
  bool IsFallback() const override { return FFallback; }

  void CreateWindow(HWND Window, const NativeWindowParams& Params) override {
    NativeWindow& W = FWindows[Window];
    W.Params = Params;
    // Centring uses the client size alone, as there is no frame: a 400 x 300 window gets its
    // origin at (440, 362) on the 1280 x 1024 desktop.
    W.Origin = Params.Centered ? TPoint{(FDesktop.Width() - Params.ClientWidth) / 2,
                                        (FDesktop.Height() - Params.ClientHeight) / 2}
                               : TPoint{Params.Left, Params.Top};
    // The counter is raised before it is used, so the first window gets 1 and a created window
    // never has 0.
    W.Order = ++FOrder;
  }
  void DestroyWindow(HWND Window) override { FWindows.erase(Window); }
  void ShowWindow(HWND Window, bool Show) override {
    auto Found = FWindows.find(Window);
    if (Found == FWindows.end()) return;
    Found->second.Shown = Show;
    // Hiding keeps the old number. With two windows numbered 1 and 2, showing the first again
    // makes it 3, the latest.
    if (Show) Found->second.Order = ++FOrder;
  }
  void SetTitle(HWND Window, const std::string& Title) override {
    FWindows[Window].Params.Title = Title;
  }
  void SetClientSize(HWND Window, int32_t Width, int32_t Height) override {
    FWindows[Window].Params.ClientWidth = Width;
    FWindows[Window].Params.ClientHeight = Height;
  }
  TPoint ClientOrigin(HWND Window) override {
    auto Found = FWindows.find(Window);
    return Found == FWindows.end() ? TPoint{} : Found->second.Origin;
  }
  void MoveWindow(HWND Window, TPoint Origin) override { FWindows[Window].Origin = Origin; }
  void ActivateWindow(HWND) override {}
  void Present(HWND, cairo_surface_t*, const std::vector<TRect>&) override {}

  TRect DesktopRect() override { return FDesktop; }
  TPoint CursorPos() override { return FCursor; }
  void SetCursorShape(TCursor Cursor) override { FCursorShape = Cursor; }
  void CaptureMouse(bool) override {}
  void SetTextInputRect(HWND, const TRect& ScreenRect) override { FTextInputRect = ScreenRect; }
  void SetInputMethodOpen(bool Open) override { FInputMethodOpen = Open; }
  void ResetInputMethod() override { ++FInputMethodResets; }

  bool ClipboardText(std::string& Utf8) override {
    // A stalled read leaves Utf8 untouched, while an empty clipboard is a successful read of empty
    // text.
    if (FClipboardStalled) return false;
    Utf8 = FClipboard;
    return true;
  }
  // A stalled clipboard still claims to have text, so a caller that asks first goes on to the read
  // that fails.
  bool HasClipboardText() override { return FClipboardStalled || !FClipboard.empty(); }
  bool SetClipboardText(const std::string& Utf8) override {
    FClipboard = Utf8;
    FClipboardStalled = false;
    return true;
  }
  std::string PrimarySelectionText() override { return FPrimary; }
  void SetPrimarySelectionText(const std::string& Utf8) override { FPrimary = Utf8; }

  int EventDescriptor() override { return -1; }
  void PumpEvents() override {}
  bool Idle() override {
    if (FIdleActions.empty()) {
      if (!FFallback && WindowSystem::Instance().Targets().HasModal()) {
        // Nothing could ever close the modal form: fail loudly instead of hanging the test.
        std::fprintf(stderr,
                     "Headless: a modal form waits for input that was never scripted "
                     "(see Headless::WhenIdle)\n");
        std::abort();
      }
      return false;
    }
    // The action leaves the queue before it runs, because it may add further actions or start a
    // nested loop whose own Idle call must find the next action, not this one again.
    auto Action = std::move(FIdleActions.front());
    FIdleActions.pop_front();
    Action();
    return true;
  }

  struct NativeWindow {
    NativeWindowParams Params;
    TPoint Origin;
    bool Shown = false;
    uint64_t Order = 0;
  };
  // Set for good at construction; when true, Idle returns false under an open modal form instead
  // of aborting.
  bool FFallback;
  TRect FDesktop{0, 0, 1280, 1024};
  TPoint FCursor;
  TCursor FCursorShape = crArrow;
  TRect FTextInputRect;
  bool FInputMethodOpen = true;
  int32_t FInputMethodResets = 0;
  std::string FClipboard;
  std::string FPrimary;
  bool FClipboardStalled = false;  // another program holds the clipboard and stopped sending
  std::map<HWND, NativeWindow> FWindows;
  uint64_t FOrder = 0;
  std::deque<std::function<void()>> FIdleActions;
};

// The backend in use; ends the program, saying why, when it is not the offscreen one.
HeadlessBackend& CurrentHeadless();
