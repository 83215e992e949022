// Translation of raw window-system input into the platform's messages, in the order the
// desktop's class library delivers them: CN_KEYDOWN (dialog keys), then WM_KEYDOWN; the
// character as CN_CHAR (dialog characters), then WM_CHAR; WM_KEYUP. An input method's
// composition comes as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and WM_IME_ENDCOMPOSITION,
// and keeps the keys that edit it from every window while it is under way. Where input goes
// among a window's controls and forms, the window's receiver decides (InputRouting.cpp).

#include <array>
#include <vector>

#include "platform/WinApi.h"
#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {

std::array<bool, 256> KeyDown{};
std::array<bool, 256> KeyToggled{};
// The window whose composition is under way (0: none), and whether the input method is on.
HWND ComposingWindow = 0;
bool InputMethodOpen = true;

// Made on first use: the application installs its handler while the program's statics are
// made (Application is one of them), possibly before this file's own would be.
std::function<void()>& QuitHandler() {
  static std::function<void()> Handler;
  return Handler;
}

WindowSystem& System() {
  return WindowSystem::Instance();
}

TMessageReceiver* ReceiverOf(HWND Window) {
  return System().Windows().ReceiverOf(Window);
}

LRESULT Send(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return System().Windows().Send(Window, Msg, WParam, LParam);
}

InputTargets& Targets() {
  return System().Targets();
}

void QueueInput(std::function<void()> Work) {
  System().Queue().QueueInput(std::move(Work));
}

Word MouseKeys() {
  Word Keys = 0;
  if (KeyDown[VK_LBUTTON]) Keys |= MK_LBUTTON;
  if (KeyDown[VK_RBUTTON]) Keys |= MK_RBUTTON;
  if (KeyDown[VK_MBUTTON]) Keys |= MK_MBUTTON;
  if (KeyDown[VK_SHIFT]) Keys |= MK_SHIFT;
  if (KeyDown[VK_CONTROL]) Keys |= MK_CONTROL;
  return Keys;
}

// A window takes the mouse while it exists, is shown and enabled, and no modal form blocks it.
bool AcceptsMouse(HWND Window) {
  const TMessageReceiver* Receiver = ReceiverOf(Window);
  return Receiver != nullptr && Targets().AcceptsInput(Window) && Receiver->ReceiverShowing() &&
         Receiver->ReceiverEnabled();
}

int32_t MakeKeyData(Word VirtualKey, uint32_t ScanCode, bool Extended, bool Down, bool Repeat) {
  int32_t Data = 1 | static_cast<int32_t>((ScanCode & 0xFF) << 16);
  if (Extended) Data |= KF_EXTENDED;
  if (KeyDown[VK_MENU] && VirtualKey != VK_MENU) Data |= KF_ALTDOWN;
  if (Down) {
    if (Repeat) Data |= KF_REPEAT;
  } else {
    Data |= KF_REPEAT | KF_UP;
  }
  return Data;
}

// The character a key press produces besides text input: the editing keys and Ctrl+letter.
Char ControlCharacter(Word VirtualKey) {
  const bool Ctrl = KeyDown[VK_CONTROL], Alt = KeyDown[VK_MENU];
  if (Alt) return 0;
  if (Ctrl) {
    if (VirtualKey >= 'A' && VirtualKey <= 'Z') return static_cast<Char>(VirtualKey - 'A' + 1);
    return 0;
  }
  switch (VirtualKey) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    default: return 0;
  }
}

// A window that went away meanwhile takes nothing: Send finds no receiver and does nothing.
void DeliverCharacter(HWND Window, Char Character, int32_t KeyData) {
  if (ReceiverOf(Window) == nullptr) return;
  if (Send(Window, CN_CHAR, Character, KeyData) != 0) return;
  Send(Window, WM_CHAR, Character, KeyData);
}

// The keys an input method takes while it composes: they choose, edit, commit or cancel the
// composition. Under IBus and Fcitx SDL passes some of them on as key events as well (the
// first key's, and keys the input method answers asynchronously), so the platform holds them
// back itself.
bool ComposesWith(Word VirtualKey) {
  if ((VirtualKey >= 'A' && VirtualKey <= 'Z') || (VirtualKey >= '0' && VirtualKey <= '9'))
    return true;
  if (VirtualKey >= VK_NUMPAD0 && VirtualKey <= VK_DIVIDE) return true;
  if (VirtualKey >= 0xBA && VirtualKey <= 0xDE) return true;  // punctuation keys
  switch (VirtualKey) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE: return true;
    default: return false;
  }
}

// The composition under way ends: its window (if it still exists) hears of it.
void EndComposition() {
  const HWND Window = ComposingWindow;
  if (Window == 0) return;
  ComposingWindow = 0;
  Send(Window, WM_IME_ENDCOMPOSITION, 0, 0);
}

// A composition belongs to the window that had the focus when it began; once the focus has
// gone elsewhere it is over for the platform.
void ForgetCompositionElsewhere() {
  if (ComposingWindow == 0 || ComposingWindow == GetFocus()) return;
  ComposingWindow = 0;
  System().ResetInputMethod();
}

void SetKeyState(Word VirtualKey, bool Down) {
  if (Down && !KeyDown[VirtualKey]) KeyToggled[VirtualKey] = !KeyToggled[VirtualKey];
  KeyDown[VirtualKey] = Down;
}

}  // namespace

namespace Input {

bool IsKeyDown(Word VirtualKey) {
  return VirtualKey < 256 && KeyDown[VirtualKey];
}
bool IsKeyToggled(Word VirtualKey) {
  return VirtualKey < 256 && KeyToggled[VirtualKey];
}
void ResetKeyStates() {
  const bool Buttons[3] = {KeyDown[VK_LBUTTON], KeyDown[VK_RBUTTON], KeyDown[VK_MBUTTON]};
  KeyDown.fill(false);
  KeyDown[VK_LBUTTON] = Buttons[0];
  KeyDown[VK_RBUTTON] = Buttons[1];
  KeyDown[VK_MBUTTON] = Buttons[2];
}

void MouseMove(HWND Window, TPoint Client) {
  QueueInput([=] {
    if (!AcceptsMouse(Window)) return;
    ReceiverOf(Window)->TrackPointer(Client);
    // The enter and leave handlers may have closed, hidden or disabled the form.
    if (!AcceptsMouse(Window)) return;
    Send(Window, WM_MOUSEMOVE, MouseKeys(), MakeLParam(Client.X, Client.Y));
  });
}

void MouseButton(HWND Window, TPoint Client, TMouseButton Button, bool Down, int32_t Clicks) {
  QueueInput([=] {
    if (Down) Targets().SetClickCount(Clicks < 1 ? 1 : Clicks);
    static constexpr Word kKeys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    SetKeyState(kKeys[Button], Down);
    System().CaptureMouse(KeyDown[VK_LBUTTON] || KeyDown[VK_RBUTTON] || KeyDown[VK_MBUTTON]);
    if (!AcceptsMouse(Window)) return;
    ReceiverOf(Window)->TrackPointer(Client);
    if (!AcceptsMouse(Window)) return;  // closed, hidden or disabled by a hover handler
    // The key flags of a release no longer hold the released button, as on the desktop.
    Send(Window, Down ? kDown[Button] : kUp[Button], MouseKeys(), MakeLParam(Client.X, Client.Y));
  });
}

void MouseWheel(HWND Window, TPoint Client, int32_t Delta) {
  QueueInput([=] {
    if (!AcceptsMouse(Window)) return;
    const TPoint Origin = System().ClientOrigin(Window);
    const TPoint Screen{ClampToInt32(int64_t{Client.X} + Origin.X),
                        ClampToInt32(int64_t{Client.Y} + Origin.Y)};
    HWND Target = GetFocus();
    if (ReceiverOf(Target) == nullptr || !Targets().AcceptsInput(Target)) Target = Window;
    if (ReceiverOf(Target) == nullptr) return;
    Send(Target, WM_MOUSEWHEEL, MakeWParam(MouseKeys(), Delta), MakeLParam(Screen.X, Screen.Y));
  });
}

void MouseLeave(HWND Window) {
  QueueInput([=] {
    if (TMessageReceiver* Receiver = ReceiverOf(Window)) Receiver->PointerLeft();
  });
}

void Key(Word VirtualKey, uint32_t ScanCode, bool Extended, bool Down, bool Repeat) {
  QueueInput([=] {
    SetKeyState(VirtualKey, Down);
    if (VirtualKey == VK_LSHIFT || VirtualKey == VK_RSHIFT)
      SetKeyState(VK_SHIFT, KeyDown[VK_LSHIFT] || KeyDown[VK_RSHIFT]);
    if (VirtualKey == VK_LCONTROL || VirtualKey == VK_RCONTROL)
      SetKeyState(VK_CONTROL, KeyDown[VK_LCONTROL] || KeyDown[VK_RCONTROL]);
    if (VirtualKey == VK_LMENU || VirtualKey == VK_RMENU)
      SetKeyState(VK_MENU, KeyDown[VK_LMENU] || KeyDown[VK_RMENU]);
    Word Code = VirtualKey;
    if (Code == VK_LSHIFT || Code == VK_RSHIFT) Code = VK_SHIFT;
    if (Code == VK_LCONTROL || Code == VK_RCONTROL) Code = VK_CONTROL;
    if (Code == VK_LMENU || Code == VK_RMENU) Code = VK_MENU;

    const HWND Window = GetFocus();
    ForgetCompositionElsewhere();
    if (ComposingWindow != 0 && ComposesWith(Code)) return;  // the input method's key
    if (ReceiverOf(Window) == nullptr) return;
    const int32_t KeyData = MakeKeyData(Code, ScanCode, Extended, Down, Repeat);
    if (!Down) {
      Send(Window, WM_KEYUP, Code, KeyData);
      return;
    }
    // A key that the dialog-key step consumed is never translated: it makes no character.
    if (Send(Window, CN_KEYDOWN, Code, KeyData) != 0) return;
    if (ReceiverOf(Window) == nullptr) return;
    Send(Window, WM_KEYDOWN, Code, KeyData);
    const bool Alt = KeyDown[VK_MENU] && !KeyDown[VK_CONTROL];
    if (Alt && ((Code >= 'A' && Code <= 'Z') || (Code >= '0' && Code <= '9'))) {
      // Alt+letter is an accelerator: offered to the top-level form as a dialog character only.
      TMessageReceiver* Receiver = ReceiverOf(Window);
      const HWND Form = Receiver != nullptr ? Receiver->TopLevelWindow() : 0;
      const Char Letter = (Code >= 'A' && Code <= 'Z' && !KeyDown[VK_SHIFT]) ? Code + 32 : Code;
      // What the form's controls leave unanswered is offered to its labels, which focus the
      // controls they name (also a windowless one that the form's engine routes keys to).
      if (Form != 0 && Send(Form, CM_DIALOGCHAR, Letter, KeyData) == 0 &&
          ReceiverOf(Form) != nullptr)
        Send(Form, CM_ACCELCHAR, Letter, KeyData);
      return;
    }
    if (const Char Character = ControlCharacter(Code); Character != 0)
      DeliverCharacter(Window, Character, KeyData);
  });
}

void Text(const String& Typed) {
  QueueInput([=] {
    // A commit: the composition ends before its text arrives.
    ForgetCompositionElsewhere();
    EndComposition();
    // With Ctrl or the left Alt key held the key itself produced what it means.
    if ((KeyDown[VK_CONTROL] && !KeyDown[VK_MENU]) || (KeyDown[VK_LMENU] && !KeyDown[VK_CONTROL]))
      return;
    const HWND Window = GetFocus();
    const int32_t KeyData = 1;
    for (Char Unit : Typed)
      DeliverCharacter(Window, Unit, KeyData);
  });
}

void Composition(const String& Composed, int32_t Cursor) {
  QueueInput([=] {
    ForgetCompositionElsewhere();
    if (Composed.empty() || !InputMethodOpen) {
      EndComposition();
      return;
    }
    const HWND Window = GetFocus();
    if (ReceiverOf(Window) == nullptr) return;
    if (ComposingWindow == 0) {
      ComposingWindow = Window;
      Send(Window, WM_IME_STARTCOMPOSITION, 0, 0);
      // The handler may have deleted the window or dropped the composition.
      if (ComposingWindow != Window || ReceiverOf(Window) == nullptr) return;
    }
    const auto Length = static_cast<int32_t>(Composed.size());
    const int32_t At = Cursor < 0 ? 0 : Cursor > Length ? Length : Cursor;
    Send(Window, WM_IME_COMPOSITION, static_cast<WPARAM>(At), reinterpret_cast<LPARAM>(&Composed));
  });
}

bool IsComposing() {
  return ComposingWindow != 0 && ComposingWindow == GetFocus();
}

void SetInputMethodOpen(bool Open) {
  if (Open == InputMethodOpen) return;
  InputMethodOpen = Open;
  if (!Open) ComposingWindow = 0;
  System().SetInputMethodOpen(Open);
}

bool IsInputMethodOpen() {
  return InputMethodOpen;
}

void CancelComposition(HWND Window) {
  if (ComposingWindow == 0 || ComposingWindow != Window) return;
  ComposingWindow = 0;
  System().ResetInputMethod();
}

void ResetInputMethodState() {
  ComposingWindow = 0;
  InputMethodOpen = true;
}

void WindowFocus(HWND Window, bool Gained) {
  QueueInput([=] {
    if (Gained) {
      HWND Activated = Window;
      TMessageReceiver* Receiver = ReceiverOf(Activated);
      if (Receiver == nullptr) return;
      if (!Targets().AcceptsInput(Activated)) {
        // A form blocked by a modal one hands the activation to it, so that its keys never
        // reach the blocked form.
        Activated = Targets().ModalWindow();
        if ((Receiver = ReceiverOf(Activated)) == nullptr) return;
        System().Activate(Activated);
      }
      if (GetFocus() == Activated) return;
      Targets().SetFocus(Receiver->FocusOnActivation());
    } else {
      ResetKeyStates();
      TMessageReceiver* Focused = ReceiverOf(GetFocus());
      if (Focused == nullptr) return;
      if (Focused->TopLevelWindow() == Window) Targets().SetFocus(0);
      // The control that composed has kept what it showed when it lost the focus; the input
      // method must not commit it again later.
      if (ComposingWindow != 0 && ComposingWindow != GetFocus()) {
        ComposingWindow = 0;
        System().ResetInputMethod();
      }
    }
  });
}

void WindowClose(HWND Window) {
  QueueInput([=] {
    if (TMessageReceiver* Receiver = ReceiverOf(Window))
      Receiver->CloseRequested(!Targets().AcceptsInput(Window));
  });
}

void Quit() {
  QueueInput([] {
    if (const std::function<void()>& Handler = QuitHandler()) Handler();
  });
}

void SetQuitHandler(std::function<void()> Handler) {
  QuitHandler() = std::move(Handler);
}

void WindowExposed(HWND Window) {
  QueueInput([=] { System().PresentValid(Window); });
}

}  // namespace Input
