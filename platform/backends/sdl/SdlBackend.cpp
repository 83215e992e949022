// Real windows through SDL2: one window per form, the desktop clipboard, system cursors, and
// events translated into the platform's input.

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/backends/sdl/DescriptorSet.h"
#include "platform/backends/sdl/SdlClipboard.h"
#include "platform/backends/sdl/SdlConnection.h"
#include "platform/backends/sdl/XErrors.h"
#include "platform/backends/sdl/XKeyReader.h"
#include "platform/backends/sdl/XWindowPresenter.h"
#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {

Word VirtualKeyOf(SDL_Keycode Key) {
  if (Key >= SDLK_a && Key <= SDLK_z) return static_cast<Word>('A' + (Key - SDLK_a));
  if (Key >= SDLK_0 && Key <= SDLK_9) return static_cast<Word>('0' + (Key - SDLK_0));
  if (Key >= SDLK_F1 && Key <= SDLK_F12) return static_cast<Word>(VK_F1 + (Key - SDLK_F1));
  if (Key >= SDLK_KP_1 && Key <= SDLK_KP_9)
    return static_cast<Word>(VK_NUMPAD0 + 1 + (Key - SDLK_KP_1));
  switch (Key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_MINUS: return 0xBD;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_QUOTE: return 0xDE;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_BACKQUOTE: return 0xC0;
    default: return 0;
  }
}

bool IsExtendedKey(SDL_Keycode Key) {
  switch (Key) {
    case SDLK_RCTRL:
    case SDLK_RALT:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_KP_ENTER:
    case SDLK_KP_DIVIDE: return true;
    default: return false;
  }
}

// SDL counts the composition's cursor in characters; the platform in UTF-16 code units.
int32_t CodeUnitsBefore(const String& Text, int32_t Characters) {
  int32_t Units = 0;
  const auto Length = static_cast<int32_t>(Text.size());
  for (int32_t Seen = 0; Seen < Characters && Units < Length; ++Seen) {
    const bool Pair = Units + 1 < Length && Text[static_cast<size_t>(Units)] >= 0xD800 &&
                      Text[static_cast<size_t>(Units)] <= 0xDBFF;
    Units += Pair ? 2 : 1;
  }
  return Units;
}

SDL_SystemCursor SystemCursorOf(TCursor Cursor) {
  switch (Cursor) {
    case crIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case crCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case crHandPoint: return SDL_SYSTEM_CURSOR_HAND;
    case crHourGlass: return SDL_SYSTEM_CURSOR_WAIT;
    case crNo: return SDL_SYSTEM_CURSOR_NO;
    case crSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// SIGINT and SIGTERM ask the program to end, as closing its main window does. SDL's own
// handlers only set a flag that its next pump reads, and a loop that sleeps in poll() until the
// window system speaks would not pump: these handlers also wake the loop.
std::atomic<bool> QuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");
struct sigaction PreviousInterrupt, PreviousTerminate;

void RequestQuit(int) {
  QuitRequested.store(true);
  WindowSystem::Instance().Queue().WakeUp();  // one write() on an eventfd: safe in a signal handler
}

// Installs the handler for a signal that nobody else handles, as SDL would have.
void CatchQuitSignal(int Signal, struct sigaction& Previous) {
  struct sigaction Action {};
  Action.sa_handler = RequestQuit;
  sigemptyset(&Action.sa_mask);
  if (sigaction(Signal, nullptr, &Previous) == 0 && Previous.sa_handler == SIG_DFL)
    sigaction(Signal, &Action, nullptr);
}

void ReleaseQuitSignal(int Signal, const struct sigaction& Previous) {
  struct sigaction Current {};
  if (sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == RequestQuit)
    sigaction(Signal, &Previous, nullptr);
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(bool OnX11)
      : FOnX11(OnX11), FReadsKeys(OnX11 && !DBusInputMethodPossible()), FClipboard(OnX11) {
    CatchQuitSignal(SIGINT, PreviousInterrupt);
    CatchQuitSignal(SIGTERM, PreviousTerminate);
    if (FOnX11) InstallXErrorHandler();
  }
  ~SdlBackend() override {
    ReleaseQuitSignal(SIGINT, PreviousInterrupt);
    ReleaseQuitSignal(SIGTERM, PreviousTerminate);
    for (auto& [Shape, Cursor] : FCursors)
      SDL_FreeCursor(Cursor);
    FPresenters.clear();
    for (auto& [Handle, Window] : FWindows)
      SDL_DestroyWindow(Window);
    FClipboard.Close();
    if (FOnX11) RemoveXErrorHandler();
    SDL_Quit();
  }
  const char* Name() const override { return "sdl"; }

  void CreateWindow(HWND Handle, const NativeWindowParams& Params) override {
    Uint32 Flags = SDL_WINDOW_HIDDEN;
    if (Params.Resizable) Flags |= SDL_WINDOW_RESIZABLE;
    const int X = Params.Centered ? SDL_WINDOWPOS_CENTERED : Params.Left;
    const int Y = Params.Centered ? SDL_WINDOWPOS_CENTERED : Params.Top;
    // SDL has no flag for a dialog; on X11 the window type is a hint read at creation, which
    // the desktop's window manager uses for the dialog frame (no minimise or maximise box).
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, Params.Dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "");
    SDL_Window* Window = SDL_CreateWindow(Params.Title.c_str(), X, Y, Params.ClientWidth,
                                          Params.ClientHeight, Flags);
    if (Window == nullptr)
      throw Exception(Utf8ToString(std::string("Cannot create a window: ") + SDL_GetError()));
    FWindows[Handle] = Window;
    FHandles[SDL_GetWindowID(Window)] = Handle;
    if (FKeys) FKeys->AddWindow(SdlXWindowOf(Window));
    if (FOnX11)
      if (auto Presenter = XWindowPresenter::For(Window))
        FPresenters[Handle] = std::move(Presenter);
    if (FDescriptor < 0) {
      FDescriptor = SdlConnectionDescriptor(Window);
      FConnection = SdlConnectionOf(Window);
      if (FOnX11) FClipboard.SetDisplayName(SdlDisplayName(Window));
      if (FDescriptors != nullptr) FDescriptors->Add(FDescriptor);
      if (FReadsKeys) StartReadingKeys(Window);
    }
  }
  void DestroyWindow(HWND Handle) override {
    auto Found = FWindows.find(Handle);
    if (Found == FWindows.end()) return;
    FHandles.erase(SDL_GetWindowID(Found->second));
    if (FKeys) FKeys->RemoveWindow(SdlXWindowOf(Found->second));
    FPresenters.erase(Handle);
    SDL_DestroyWindow(Found->second);
    FWindows.erase(Found);
  }
  void ShowWindow(HWND Handle, bool Show) override {
    SDL_Window* W = WindowOf(Handle);
    if (W == nullptr) return;
    if (Show && FKeys) FKeys->StampUserTime();
    Show ? SDL_ShowWindow(W) : SDL_HideWindow(W);
  }
  void SetTitle(HWND Handle, const std::string& Title) override {
    if (SDL_Window* W = WindowOf(Handle)) SDL_SetWindowTitle(W, Title.c_str());
  }
  void SetClientSize(HWND Handle, int32_t Width, int32_t Height) override {
    if (SDL_Window* W = WindowOf(Handle)) SDL_SetWindowSize(W, Width, Height);
  }
  TPoint ClientOrigin(HWND Handle) override {
    TPoint P;
    if (SDL_Window* W = WindowOf(Handle)) SDL_GetWindowPosition(W, &P.X, &P.Y);
    return P;
  }
  void MoveWindow(HWND Handle, TPoint Origin) override {
    if (SDL_Window* W = WindowOf(Handle)) SDL_SetWindowPosition(W, Origin.X, Origin.Y);
  }
  void ActivateWindow(HWND Handle) override {
    if (SDL_Window* W = WindowOf(Handle)) {
      if (FKeys) FKeys->StampUserTime();
      SDL_RaiseWindow(W);
      SDL_SetWindowInputFocus(W);
    }
  }
  void Present(HWND Handle, cairo_surface_t* BackBuffer, const std::vector<TRect>& Rects) override {
    SDL_Window* W = WindowOf(Handle);
    if (W == nullptr || Rects.empty()) return;
    cairo_surface_flush(BackBuffer);
    if (auto Found = FPresenters.find(Handle); Found != FPresenters.end()) {
      Found->second->Present(BackBuffer, Rects);
      return;
    }
    SDL_Surface* Target = SDL_GetWindowSurface(W);
    if (Target == nullptr) return;
    std::vector<SDL_Rect> Areas;
    Areas.reserve(Rects.size());
    for (const TRect& R : Rects)
      Areas.push_back({R.Left, R.Top, R.Width(), R.Height()});
    if (Target->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(Target))
      CopyRows(BackBuffer, Target, Areas);
    else
      Blit(BackBuffer, Target, Areas);
    SDL_UpdateWindowSurfaceRects(W, Areas.data(), static_cast<int>(Areas.size()));
  }

  TRect DesktopRect() override {
    SDL_Rect Area{0, 0, 1024, 768};
    SDL_GetDisplayBounds(0, &Area);
    return Bounds(Area.x, Area.y, Area.w, Area.h);
  }
  TPoint CursorPos() override {
    TPoint P;
    SDL_GetGlobalMouseState(&P.X, &P.Y);
    return P;
  }
  void SetCursorShape(TCursor Shape) override {
    const SDL_SystemCursor Kind = SystemCursorOf(Shape);
    if (Kind == FShape) return;
    // The arrow is the desktop's own pointer, which SDL's default cursor shows without
    // loading a cursor theme (a few tenths of a millisecond, at start-up when the pointer
    // rests over the new window).
    SDL_Cursor* Cursor = SDL_GetDefaultCursor();
    if (Kind != SDL_SYSTEM_CURSOR_ARROW) {
      SDL_Cursor*& Created = FCursors[Kind];
      if (Created == nullptr) Created = SDL_CreateSystemCursor(Kind);
      Cursor = Created;
    }
    if (Cursor == nullptr) return;
    SDL_SetCursor(Cursor);
    FShape = Kind;
  }
  void CaptureMouse(bool Capture) override { SDL_CaptureMouse(Capture ? SDL_TRUE : SDL_FALSE); }
  // SDL takes the rectangle in the coordinates of the focused window.
  void SetTextInputRect(HWND Handle, const TRect& ScreenRect) override {
    SDL_Window* W = WindowOf(Handle);
    if (W == nullptr) return;
    const TPoint Origin = ClientOrigin(Handle);
    SDL_Rect Area{ScreenRect.Left - Origin.X, ScreenRect.Top - Origin.Y, ScreenRect.Width(),
                  ScreenRect.Height()};
    SDL_SetTextInputRect(&Area);
  }
  // SDL's only way to keep the input method (IBus, Fcitx) from a key is to stop text input,
  // which also stops its text events: while it is off the backend reads what each key press
  // types from the X event itself (on Wayland nothing is typed then).
  // (The key reader learns from the X key events that SDL passes on: see Translate.)
  void SetInputMethodOpen(bool Open) override {
    if (Open) {
      if (!FKeys) SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    FPlainTyped.clear();
  }
  // Stopping text input resets the input method, which drops its composition.
  void ResetInputMethod() override {
    if (SDL_IsTextInputActive() != SDL_TRUE) return;
    SDL_StopTextInput();
    SDL_StartTextInput();
  }

  bool ClipboardText(std::string& Utf8) override {
    OpenClipboard();
    return FClipboard.Text(Utf8);
  }
  bool HasClipboardText() override {
    OpenClipboard();
    return FClipboard.HasText();
  }
  bool SetClipboardText(const std::string& Utf8) override {
    OpenClipboard();
    return FClipboard.SetText(Utf8);
  }
  std::string PrimarySelectionText() override {
    char* Text = SDL_GetPrimarySelectionText();
    std::string Result = Text != nullptr ? Text : "";
    SDL_free(Text);
    return Result;
  }
  // SDL stores the text in one property of the root window: a text larger than the server's
  // largest request would be a protocol error. The primary selection is a convenience, so a
  // larger one is not offered and the last one stays.
  void SetPrimarySelectionText(const std::string& Utf8) override {
    constexpr size_t kLargestPrimary = size_t{4} << 20;
    if (Utf8.size() > kLargestPrimary) return;
    SDL_SetPrimarySelectionText(Utf8.c_str());
  }

  // Once the clipboard has its own connection, the loop sleeps on a set of both.
  int EventDescriptor() override {
    return FDescriptors != nullptr ? FDescriptors->Descriptor() : FDescriptor;
  }
  // Without a system call on X11: what Xlib has already read (while presenting a frame, say)
  // is in its queue, and what SDL made itself in SDL's; anything else on the connection
  // wakes the loop's poll.
  bool HasQueuedEvents() override {
    if (QuitRequested.load() || FClipboard.HasQueuedEvents()) return true;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return true;
    if (FConnection != nullptr) return SdlEventsAlreadyRead(FConnection);
    SDL_PumpEvents();  // another window system: only SDL can tell
    FPumpedBeforeSleep = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
    return FPumpedBeforeSleep;
  }
  // With the connection's descriptor the loop sleeps until the server or a post wakes it, or
  // until a stalled clipboard transfer is due to be dropped; without one (Wayland) it has to
  // look again now and then.
  int WaitTimeoutMs() override { return FDescriptor >= 0 ? FClipboard.WaitTimeoutMs() : 5; }
  // One read of the connection, then SDL's queue taken in batches: SDL_PollEvent would read
  // the connection again for every event it returns, and once more to find none. With the key
  // reader, the key events at the head of the queue are taken first and SDL pumps only when
  // anything else is left (or once a second, for its own periodic work).
  void PumpEvents() override {
    if (QuitRequested.exchange(false)) Input::Quit();
    FClipboard.ProcessEvents();
    if (FKeys) {
      TranslateQueued();  // what SDL queued outside its pump (showing a window, say) came first
      const bool Queued = FKeys->ReadConnection();
      XKeyStroke Stroke;
      while (Queued && FKeys->TakeLeadingKey(SDL_IsTextInputActive() == SDL_TRUE, Stroke))
        Deliver(Stroke);
      const Uint64 Now = SDL_GetTicks64();
      if (SdlEventsAlreadyRead(FConnection) || Now - FLastSdlPump >= kSdlPumpPeriodMs) {
        FLastSdlPump = Now;
        SDL_PumpEvents();
      }
    } else if (!FPumpedBeforeSleep) {
      SDL_PumpEvents();
    }
    FPumpedBeforeSleep = false;
    TranslateQueued();
  }

 private:
  static constexpr Uint64 kSdlPumpPeriodMs = 1000;

  void TranslateQueued() {
    constexpr int kBatch = 32;
    SDL_Event Events[kBatch];
    for (;;) {
      const int Count = SDL_PeepEvents(Events, kBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
      for (int I = 0; I < Count; ++I)
        Translate(Events[I]);
      if (Count < kBatch) break;
    }
  }

  void StartReadingKeys(SDL_Window* First) {
    FKeys = XKeyReader::For(FConnection);
    if (!FKeys) return;
    FKeys->AddWindow(SdlXWindowOf(First));
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  // A key as SDL would pass it on, with SDL's rules kept in one table whichever way the key
  // came: a press of a key held down is a repeat, and a release of a key not held is dropped
  // (SDL's reset of its own state when the focus goes, say, may release a key again).
  void DeliverKey(SDL_Keycode Sym, SDL_Scancode Scancode, bool Down, const String& Typed) {
    if (Scancode > SDL_SCANCODE_UNKNOWN && Scancode < SDL_NUM_SCANCODES) {
      bool& Held = FKeyDown[static_cast<size_t>(Scancode)];
      if (!Down && !Held) return;
      const bool Repeat = Down && Held;
      Held = Down;
      const Word Key = VirtualKeyOf(Sym);
      if (Key != 0)
        Input::Key(Key, static_cast<uint32_t>(Scancode), IsExtendedKey(Sym), Down, Repeat);
    }
    if (Down && !Typed.empty()) Input::Text(Typed);
  }

  // A key event the reader took: SDL's keycode and scan code as SDL showed them for the key,
  // the text as SDL's text input reads it (SDL passes on no text that starts with a control
  // character), or, while it is off, the plain character.
  void Deliver(const XKeyStroke& Stroke) {
    const XLearnedKey Key = FKeys->Learned(Stroke.Keycode);
    String Typed;
    if (Stroke.Down && !Stroke.Filtered) {
      if (SDL_IsTextInputActive() == SDL_TRUE) {
        const Char First = Stroke.Text.empty() ? 0 : Stroke.Text[0];
        if (First >= 0x20 && First != 0x7F) Typed = Stroke.Text;
      } else {
        Typed = PlainTyped(Stroke.Character);
      }
    }
    // A press the input method sent again was passed on already: only its text is new.
    if (Stroke.Repeated) {
      if (!Typed.empty()) Input::Text(Typed);
      return;
    }
    DeliverKey(static_cast<SDL_Keycode>(Key.Sym), static_cast<SDL_Scancode>(Key.Scancode),
               Stroke.Down, Typed);
  }

  // SDL releases the keys it holds when its window loses the focus; those the reader took
  // SDL never saw.
  void ReleaseHeldKeys() {
    for (size_t Scancode = 0; Scancode < FKeyDown.size(); ++Scancode)
      if (FKeyDown[Scancode]) {
        const auto Code = static_cast<SDL_Scancode>(Scancode);
        DeliverKey(SDL_GetKeyFromScancode(Code), Code, false, {});
      }
  }

  static String PlainTyped(char32_t C) { return C != 0 ? CodePointToString(C) : String(); }

  SDL_Window* WindowOf(HWND Handle) {
    auto Found = FWindows.find(Handle);
    return Found == FWindows.end() ? nullptr : Found->second;
  }
  // The clipboard's first use opens its connection; from then on the loop sleeps on a set of
  // SDL's connection and the clipboard's, so that other programs' requests wake it.
  void OpenClipboard() {
    if (FDescriptors != nullptr || !FClipboard.Open()) return;
    auto Set = std::make_unique<DescriptorSet>();
    if (Set->Add(FClipboard.Descriptor()) && (FDescriptor < 0 || Set->Add(FDescriptor)))
      FDescriptors = std::move(Set);
  }

  HWND HandleOf(Uint32 WindowId) {
    auto Found = FHandles.find(WindowId);
    return Found == FHandles.end() ? 0 : Found->second;
  }

  // The back buffer's format is the window surface's usual one (32-bit xRGB): the rectangles'
  // rows are copied as they are, as SDL's own blit between equal formats does, without a
  // wrapping surface and a blit mapping made anew for every frame.
  static void CopyRows(cairo_surface_t* BackBuffer, SDL_Surface* Target,
                       const std::vector<SDL_Rect>& Areas) {
    const unsigned char* From = cairo_image_surface_get_data(BackBuffer);
    const int FromStride = cairo_image_surface_get_stride(BackBuffer);
    const SDL_Rect Bounds{0, 0, std::min(cairo_image_surface_get_width(BackBuffer), Target->w),
                          std::min(cairo_image_surface_get_height(BackBuffer), Target->h)};
    auto* To = static_cast<unsigned char*>(Target->pixels);
    for (const SDL_Rect& Area : Areas) {
      SDL_Rect Part;
      if (!SDL_IntersectRect(&Area, &Bounds, &Part)) continue;
      const size_t Bytes = static_cast<size_t>(Part.w) * 4;
      for (int Y = Part.y; Y < Part.y + Part.h; ++Y)
        std::memcpy(
            To + static_cast<ptrdiff_t>(Y) * Target->pitch + static_cast<ptrdiff_t>(Part.x) * 4,
            From + static_cast<ptrdiff_t>(Y) * FromStride + static_cast<ptrdiff_t>(Part.x) * 4,
            Bytes);
    }
  }
  // Any other window format: SDL converts.
  static void Blit(cairo_surface_t* BackBuffer, SDL_Surface* Target,
                   const std::vector<SDL_Rect>& Areas) {
    SDL_Surface* Source = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(BackBuffer), cairo_image_surface_get_width(BackBuffer),
        cairo_image_surface_get_height(BackBuffer), 32, cairo_image_surface_get_stride(BackBuffer),
        SDL_PIXELFORMAT_RGB888);
    if (Source == nullptr) return;
    for (const SDL_Rect& Area : Areas) {
      SDL_Rect From = Area, To = Area;
      SDL_BlitSurface(Source, &From, Target, &To);
    }
    SDL_FreeSurface(Source);
  }

  void Translate(const SDL_Event& Event) {
    // The X key press SDL passed on just before (see the SDL_SYSWMEVENT case).
    const unsigned RawPress = std::exchange(FRawPressKeycode, 0);
    switch (Event.type) {
      case SDL_QUIT: Input::Quit(); break;
      case SDL_WINDOWEVENT: {
        const HWND Handle = HandleOf(Event.window.windowID);
        if (Handle == 0) break;
        switch (Event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: Input::WindowFocus(Handle, true); break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            ReleaseHeldKeys();
            Input::WindowFocus(Handle, false);
            break;
          case SDL_WINDOWEVENT_EXPOSED: Input::WindowExposed(Handle); break;
          case SDL_WINDOWEVENT_LEAVE: Input::MouseLeave(Handle); break;
          case SDL_WINDOWEVENT_CLOSE: Input::WindowClose(Handle); break;
          default: break;
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (const HWND Handle = HandleOf(Event.motion.windowID))
          Input::MouseMove(Handle, {Event.motion.x, Event.motion.y});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const HWND Handle = HandleOf(Event.button.windowID);
        TMouseButton Button;
        switch (Event.button.button) {
          case SDL_BUTTON_LEFT: Button = mbLeft; break;
          case SDL_BUTTON_RIGHT: Button = mbRight; break;
          case SDL_BUTTON_MIDDLE: Button = mbMiddle; break;
          default: return;
        }
        if (Handle != 0)
          Input::MouseButton(Handle, {Event.button.x, Event.button.y}, Button,
                             Event.type == SDL_MOUSEBUTTONDOWN, Event.button.clicks);
        break;
      }
      case SDL_MOUSEWHEEL: {
        const HWND Handle = HandleOf(Event.wheel.windowID);
        if (Handle == 0 || Event.wheel.y == 0) break;
        int X = 0, Y = 0;
        SDL_GetMouseState(&X, &Y);
        const int Notches =
            Event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -Event.wheel.y : Event.wheel.y;
        Input::MouseWheel(Handle, {X, Y}, Notches * WHEEL_DELTA);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // SDL's meaning of the X keycode, for the key reader.
        if (Event.type == SDL_KEYDOWN && RawPress != 0 && FKeys)
          FKeys->Learn(RawPress, Event.key.keysym.sym, Event.key.keysym.scancode);
        // What the press typed while the input method is off follows the key, as text does.
        const String Typed = Event.type == SDL_KEYDOWN ? std::move(FPlainTyped) : String();
        FPlainTyped.clear();
        DeliverKey(Event.key.keysym.sym, Event.key.keysym.scancode, Event.type == SDL_KEYDOWN,
                   Typed);
        break;
      }
      case SDL_KEYMAPCHANGED:
        if (FKeys) FKeys->Forget();
        break;
      case SDL_TEXTINPUT: Input::Text(Utf8ToString(Event.text.text)); break;
      case SDL_TEXTEDITING: {
        const String Composed = Utf8ToString(Event.edit.text);
        Input::Composition(Composed, CodeUnitsBefore(Composed, Event.edit.start));
        break;
      }
      case SDL_TEXTEDITING_EXT: {
        const String Composed =
            Utf8ToString(Event.editExt.text != nullptr ? Event.editExt.text : "");
        SDL_free(Event.editExt.text);
        Input::Composition(Composed, CodeUnitsBefore(Composed, Event.editExt.start));
        break;
      }
      case SDL_SYSWMEVENT: TakeRawKey(Event); break;
      default: break;
    }
  }

  // The X key event comes just before SDL's key event for it (if SDL makes one). A press
  // gives what it typed while the input method is off, and its keycode, which the key reader
  // learns from SDL's key event. A release of a key the reader took the press of is one SDL
  // drops (SDL never saw the key go down): it is passed on here.
  void TakeRawKey(const SDL_Event& Event) {
    const SdlRawKey Raw = SdlRawKeyOf(Event);
    if (!Raw.IsKey) return;
    if (Raw.Press) {
      FRawPressKeycode = Raw.Keycode;
      if (SDL_IsTextInputActive() != SDL_TRUE) FPlainTyped = PlainTyped(Raw.Character);
      return;
    }
    if (!FKeys) return;
    const XLearnedKey Key = FKeys->Learned(Raw.Keycode);
    if (Key.Scancode != 0 && FKeyDown[static_cast<size_t>(Key.Scancode)])
      DeliverKey(static_cast<SDL_Keycode>(Key.Sym), static_cast<SDL_Scancode>(Key.Scancode), false,
                 {});
  }

  bool FOnX11;
  bool FReadsKeys;  // the key reader is used once SDL's connection is known
  SdlClipboard FClipboard;
  std::unique_ptr<DescriptorSet> FDescriptors;  // SDL's and the clipboard's connections
  std::unordered_map<HWND, SDL_Window*> FWindows;
  // The windows presented without SDL's window surface (see XWindowPresenter.h).
  std::unordered_map<HWND, std::unique_ptr<XWindowPresenter>> FPresenters;
  String FPlainTyped;  // what the last X key press typed while the input method is off
  std::unique_ptr<XKeyReader> FKeys;  // X11 key events taken before SDL's pump (XKeyReader.h)
  std::array<bool, SDL_NUM_SCANCODES> FKeyDown{};  // the keys passed on as held, by scan code
  unsigned FRawPressKeycode = 0;  // the X key press SDL passed on last, until its key event
  Uint64 FLastSdlPump = 0;
  std::unordered_map<Uint32, HWND> FHandles;
  std::map<SDL_SystemCursor, SDL_Cursor*> FCursors;
  SDL_SystemCursor FShape = SDL_SYSTEM_CURSOR_ARROW;  // SDL starts with its default cursor
  int FDescriptor = -1;
  void* FConnection = nullptr;  // SDL's X11 connection, once a window has shown it
  // The last look before sleeping pumped SDL and found events: the next pump takes them
  // without reading the connection again.
  bool FPumpedBeforeSleep = false;
};

}  // namespace

Backend* CreateSdlBackend(std::string& WhyNot) {
  const char* Display = std::getenv("DISPLAY");
  const char* Wayland = std::getenv("WAYLAND_DISPLAY");
  if ((Display == nullptr || *Display == '\0') && (Wayland == nullptr || *Wayland == '\0')) {
    WhyNot = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  // By default SDL probes OpenGL for its window surfaces, which costs start-up time and memory
  // that a software-drawn dialog does not need.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the backend handles SIGINT and SIGTERM
  // A composition longer than 32 bytes arrives whole (SDL_TEXTEDITING_EXT), not cut in pieces.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    WhyNot = SDL_GetError();
    return nullptr;
  }
  const char* Driver = SDL_GetCurrentVideoDriver();
  if (Driver == nullptr || std::string(Driver) == "offscreen" || std::string(Driver) == "dummy") {
    WhyNot =
        std::string("SDL offers only the ") + (Driver != nullptr ? Driver : "no") + " video driver";
    SDL_Quit();
    return nullptr;
  }
  SDL_StartTextInput();
  return new SdlBackend(std::string(Driver) == "x11");
}
