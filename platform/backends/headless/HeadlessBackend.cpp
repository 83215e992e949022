// The offscreen window system: windows are back buffers only, input comes from the test API,
// the clipboard lives in memory.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "platform/backends/headless/Headless.h"
#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(bool Fallback) : FFallback(Fallback) {}
  const char* Name() const override { return "headless"; }
  bool IsFallback() const override { return FFallback; }

  void CreateWindow(HWND Window, const NativeWindowParams& Params) override {
    NativeWindow& W = FWindows[Window];
    W.Params = Params;
    W.Origin = Params.Centered ? TPoint{(FDesktop.Width() - Params.ClientWidth) / 2,
                                        (FDesktop.Height() - Params.ClientHeight) / 2}
                               : TPoint{Params.Left, Params.Top};
    W.Order = ++FOrder;
  }
  void DestroyWindow(HWND Window) override { FWindows.erase(Window); }
  void ShowWindow(HWND Window, bool Show) override {
    auto Found = FWindows.find(Window);
    if (Found == FWindows.end()) return;
    Found->second.Shown = Show;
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
    if (FClipboardStalled) return false;
    Utf8 = FClipboard;
    return true;
  }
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
      if (!FFallback && System().Targets().HasModal()) {
        // Nothing could ever close the modal form: fail loudly instead of hanging the test.
        std::fprintf(stderr,
                     "Headless: a modal form waits for input that was never scripted "
                     "(see Headless::WhenIdle)\n");
        std::abort();
      }
      return false;
    }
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

HeadlessBackend& Current() {
  auto* Found = dynamic_cast<HeadlessBackend*>(System().CurrentBackend());
  if (Found == nullptr) {
    std::fprintf(stderr,
                 "Headless: the offscreen window system is not in use; call Headless::Use()\n");
    std::abort();
  }
  return *Found;
}

// The pointer moves when the event is delivered, not when it is queued, so that a queued
// release still sees the pointer where it was.
void MoveCursor(TCustomForm* Form, TPoint Client) {
  const TPoint Screen = Form->ClientToScreen(Client);
  System().Queue().QueueInput([Screen] { Current().FCursor = Screen; });
}

}  // namespace

Backend* CreateHeadlessBackend(bool Fallback) {
  return new HeadlessBackend(Fallback);
}

namespace Headless {

void Use() {
  if (dynamic_cast<HeadlessBackend*>(System().HasBackend() ? System().CurrentBackend() : nullptr) ==
      nullptr)
    System().SetBackend(new HeadlessBackend(false));
  HeadlessBackend& B = Current();
  B.FClipboard.clear();
  B.FPrimary.clear();
  B.FClipboardStalled = false;
  B.FCursor = {};
  B.FTextInputRect = {};
  B.FIdleActions.clear();
  B.FInputMethodOpen = true;
  B.FInputMethodResets = 0;
  Input::ResetKeyStates();
  Input::ResetInputMethodState();
}

void Move(TCustomForm* Form, TPoint Client) {
  MoveCursor(Form, Client);
  Input::MouseMove(Form->Handle(), Client);
}

void Press(TCustomForm* Form, TPoint Client, TMouseButton Button, int32_t Clicks) {
  MoveCursor(Form, Client);
  Input::MouseButton(Form->Handle(), Client, Button, true, Clicks);
}

void Release(TCustomForm* Form, TPoint Client, TMouseButton Button) {
  MoveCursor(Form, Client);
  Input::MouseButton(Form->Handle(), Client, Button, false);
}

void Click(TCustomForm* Form, TPoint Client, TMouseButton Button, int32_t Clicks) {
  Move(Form, Client);
  Press(Form, Client, Button, Clicks);
  Release(Form, Client, Button);
}

void MultiClick(TCustomForm* Form, TPoint Client, int32_t Count) {
  for (int32_t Clicks = 1; Clicks <= Count; ++Clicks)
    Click(Form, Client, mbLeft, Clicks);
}

void Wheel(TCustomForm* Form, TPoint Client, int32_t Notches) {
  MoveCursor(Form, Client);
  Input::MouseWheel(Form->Handle(), Client, Notches * WHEEL_DELTA);
}

void Leave(TCustomForm* Form) {
  Input::MouseLeave(Form->Handle());
}

void KeyDown(Word VirtualKey, bool Repeat) {
  Input::Key(VirtualKey, 0, false, true, Repeat);
}
void KeyUp(Word VirtualKey) {
  Input::Key(VirtualKey, 0, false, false, false);
}

void Tap(Word VirtualKey) {
  KeyDown(VirtualKey);
  KeyUp(VirtualKey);
}

void Chord(std::initializer_list<Word> Modifiers, Word Key) {
  for (Word Modifier : Modifiers)
    KeyDown(Modifier);
  Tap(Key);
  for (auto It = std::rbegin(Modifiers); It != std::rend(Modifiers); ++It)
    KeyUp(*It);
}

void Type(const String& Text) {
  Input::Text(Text);
}

void Compose(const String& Text, int32_t Cursor) {
  if (Current().FInputMethodOpen) Input::Composition(Text, Cursor);
}
void Compose(const String& Text) {
  Compose(Text, static_cast<int32_t>(Text.size()));
}
// As IBus and Fcitx do through SDL: the committed text, then the empty composition.
void CommitComposition(const String& Text) {
  Input::Text(Text);
  Input::Composition(String(), 0);
}
void CancelComposition() {
  Input::Composition(String(), 0);
}

void Deactivate(TCustomForm* Form) {
  Input::WindowFocus(Form->Handle(), false);
}
void Activate(TCustomForm* Form) {
  Input::WindowFocus(Form->Handle(), true);
}
void RequestClose(TCustomForm* Form) {
  Input::WindowClose(Form->Handle());
}

void RunUntilIdle() {
  System().ProcessUntilIdle();
}

void WhenIdle(std::function<void()> Action) {
  Current().FIdleActions.push_back(std::move(Action));
}

std::string PrimarySelectionBytes() {
  return Current().FPrimary;
}
void SetPrimarySelectionBytes(const std::string& Bytes) {
  Current().FPrimary = Bytes;
}

std::string ClipboardBytes() {
  return Current().FClipboard;
}
void SetClipboardBytes(const std::string& Bytes) {
  Current().FClipboard = Bytes;
  Current().FClipboardStalled = false;
}
void StallClipboard() {
  Current().FClipboardStalled = true;
}

bool SavePng(TCustomForm* Form, const std::string& Path) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr && Surface->SavePng(Path);
}

TColor Pixel(TCustomForm* Form, int32_t X, int32_t Y) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr ? Surface->Pixel(X, Y) : clNone;
}

std::vector<TRect> LastPresented(TCustomForm* Form) {
  const WindowSurface* Surface = System().Surface(Form->Handle());
  return Surface != nullptr ? Surface->LastPresented() : std::vector<TRect>{};
}

TPoint WindowOrigin(TCustomForm* Form) {
  return Current().ClientOrigin(Form->Handle());
}
TPoint CursorPos() {
  return Current().FCursor;
}
TCursor CursorShape() {
  return Current().FCursorShape;
}
TRect TextInputRect() {
  return Current().FTextInputRect;
}
bool InputMethodOpen() {
  return Current().FInputMethodOpen;
}
int32_t InputMethodResets() {
  return Current().FInputMethodResets;
}

uint64_t ShowOrder(TCustomForm* Form) {
  if (!Form->HandleAllocated()) return 0;
  auto Found = Current().FWindows.find(Form->Handle());
  return Found != Current().FWindows.end() ? Found->second.Order : 0;
}

}  // namespace Headless
