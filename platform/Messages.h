#pragma once
// Message numbers, virtual-key codes and the message record with its typed views.

#include "platform/System.h"

// The record that every message travels in. Handlers may change Result and the parameters;
// the sender reads them back.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

inline constexpr Word LoWord(uintptr_t Value) {
  return static_cast<Word>(Value & 0xFFFF);
}
inline constexpr Word HiWord(uintptr_t Value) {
  return static_cast<Word>((Value >> 16) & 0xFFFF);
}
inline constexpr LPARAM MakeLParam(int32_t Low, int32_t High) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(High) << 16) |
                                                  (static_cast<uint32_t>(Low) & 0xFFFF)));
}
inline constexpr WPARAM MakeWParam(int32_t Low, int32_t High) {
  return static_cast<WPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(High) << 16) |
                                                   (static_cast<uint32_t>(Low) & 0xFFFF)));
}

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
// An input method's composition, to the focused window, in order with the keys: START when the
// person begins composing, COMPOSITION each time the composed text or its cursor changes (see
// TWMImeComposition), END when the composition is over. A commit is END followed by the
// committed text as WM_CHAR messages; a cancel is END alone. While a composition is under way
// the keys the input method consumes (letters, digits, Space, Backspace, Delete, Enter, Escape,
// Tab and the caret keys) reach no window: they edit the composition.
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_CHANGEUISTATE = 0x0127;
inline constexpr UINT WM_UPDATEUISTATE = 0x0128;
inline constexpr UINT WM_QUERYUISTATE = 0x0129;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_USER = 0x0400;

// Control messages of the class library.
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0;
inline constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
inline constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
inline constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
inline constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
inline constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
inline constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
inline constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
inline constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
inline constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
inline constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
inline constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
inline constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
inline constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
inline constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
inline constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
inline constexpr UINT CM_ENTER = CM_BASE + 26;
inline constexpr UINT CM_EXIT = CM_BASE + 27;
inline constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
inline constexpr UINT CM_MOUSEWHEEL = CM_BASE + 67;
// Asks a control to take the keyboard focus as a click or Tab would (a label sends it to its
// FocusControl when its accelerator is typed). Result 1 when the control could take it.
inline constexpr UINT CM_TAKEFOCUS = CM_BASE + 72;
// An accelerator (Alt and a letter) that the form's CM_DIALOGCHAR left unanswered: the form
// offers it to its labels (DialogCharToLabels). Result 1 when one took it.
inline constexpr UINT CM_ACCELCHAR = CM_BASE + 73;

// Notifications that the platform sends to the focused windowed control before the key and
// character messages themselves.
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;

// Virtual-key codes.
inline constexpr Word VK_LBUTTON = 0x01;
inline constexpr Word VK_RBUTTON = 0x02;
inline constexpr Word VK_CANCEL = 0x03;
inline constexpr Word VK_MBUTTON = 0x04;
inline constexpr Word VK_BACK = 0x08;
inline constexpr Word VK_TAB = 0x09;
inline constexpr Word VK_CLEAR = 0x0C;
inline constexpr Word VK_RETURN = 0x0D;
inline constexpr Word VK_SHIFT = 0x10;
inline constexpr Word VK_CONTROL = 0x11;
inline constexpr Word VK_MENU = 0x12;
inline constexpr Word VK_PAUSE = 0x13;
inline constexpr Word VK_CAPITAL = 0x14;
inline constexpr Word VK_ESCAPE = 0x1B;
inline constexpr Word VK_SPACE = 0x20;
inline constexpr Word VK_PRIOR = 0x21;
inline constexpr Word VK_NEXT = 0x22;
inline constexpr Word VK_END = 0x23;
inline constexpr Word VK_HOME = 0x24;
inline constexpr Word VK_LEFT = 0x25;
inline constexpr Word VK_UP = 0x26;
inline constexpr Word VK_RIGHT = 0x27;
inline constexpr Word VK_DOWN = 0x28;
inline constexpr Word VK_EXECUTE = 0x2B;
inline constexpr Word VK_INSERT = 0x2D;
inline constexpr Word VK_DELETE = 0x2E;
inline constexpr Word VK_LWIN = 0x5B;
inline constexpr Word VK_RWIN = 0x5C;
inline constexpr Word VK_APPS = 0x5D;
inline constexpr Word VK_NUMPAD0 = 0x60;
inline constexpr Word VK_MULTIPLY = 0x6A;
inline constexpr Word VK_ADD = 0x6B;
inline constexpr Word VK_SUBTRACT = 0x6D;
inline constexpr Word VK_DECIMAL = 0x6E;
inline constexpr Word VK_DIVIDE = 0x6F;
inline constexpr Word VK_F1 = 0x70;
inline constexpr Word VK_NUMLOCK = 0x90;
inline constexpr Word VK_SCROLL = 0x91;
inline constexpr Word VK_LSHIFT = 0xA0;
inline constexpr Word VK_RSHIFT = 0xA1;
inline constexpr Word VK_LCONTROL = 0xA2;
inline constexpr Word VK_RCONTROL = 0xA3;
inline constexpr Word VK_LMENU = 0xA4;
inline constexpr Word VK_RMENU = 0xA5;

// Key-state flags of mouse messages.
inline constexpr Word MK_LBUTTON = 0x0001;
inline constexpr Word MK_RBUTTON = 0x0002;
inline constexpr Word MK_SHIFT = 0x0004;
inline constexpr Word MK_CONTROL = 0x0008;
inline constexpr Word MK_MBUTTON = 0x0010;

// Answers to WM_GETDLGCODE.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// Bits of a key message's KeyData.
inline constexpr int32_t KF_EXTENDED = 0x01000000;
inline constexpr int32_t KF_ALTDOWN = 0x20000000;
inline constexpr int32_t KF_REPEAT = 0x40000000;
inline constexpr int32_t KF_UP = static_cast<int32_t>(0x80000000u);

inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT SPI_GETWHEELSCROLLLINES = 104;

// A typed view over a message record: reads and writes go to the record itself.
class TMessageView {
 public:
  explicit TMessageView(TMessage& Message) : FMessage(Message) {}
  UINT Msg() const { return FMessage.Msg; }
  LRESULT Result() const { return FMessage.Result; }
  void SetResult(LRESULT Value) { FMessage.Result = Value; }
  TMessage& Message() const { return FMessage; }

 protected:
  TMessage& FMessage;
};

// WM_KEYDOWN, WM_KEYUP, WM_CHAR, CM_DIALOGKEY, CM_DIALOGCHAR, CM_WANTSPECIALKEY and the CN_ forms.
class TWMKey : public TMessageView {
 public:
  using TMessageView::TMessageView;
  Word CharCode() const { return LoWord(FMessage.WParam); }
  void SetCharCode(Word Value) { FMessage.WParam = (FMessage.WParam & ~WPARAM{0xFFFF}) | Value; }
  int32_t KeyData() const { return static_cast<int32_t>(FMessage.LParam); }
};
using TWMChar = TWMKey;
using TWMKeyDown = TWMKey;
using TWMKeyUp = TWMKey;
using TCMDialogKey = TWMKey;
using TCMWantSpecialKey = TWMKey;

// Mouse button and move messages: key flags in WParam, client position in LParam.
class TWMMouse : public TMessageView {
 public:
  using TMessageView::TMessageView;
  Word Keys() const { return LoWord(FMessage.WParam); }
  int16_t XPos() const {
    return static_cast<int16_t>(LoWord(static_cast<uintptr_t>(FMessage.LParam)));
  }
  int16_t YPos() const {
    return static_cast<int16_t>(HiWord(static_cast<uintptr_t>(FMessage.LParam)));
  }
  TPoint Pos() const { return {XPos(), YPos()}; }
  void SetPos(TPoint P) { FMessage.LParam = MakeLParam(P.X, P.Y); }
};
using TWMLButtonDown = TWMMouse;
using TWMMouseMove = TWMMouse;

// WM_MOUSEWHEEL: key flags in the low word of WParam, the signed delta in the high word, the
// pointer position in LParam.
class TWMMouseWheel : public TMessageView {
 public:
  using TMessageView::TMessageView;
  Word Keys() const { return LoWord(FMessage.WParam); }
  void SetKeys(Word Value) { FMessage.WParam = MakeWParam(Value, HiWord(FMessage.WParam)); }
  int16_t WheelDelta() const { return static_cast<int16_t>(HiWord(FMessage.WParam)); }
  int16_t XPos() const {
    return static_cast<int16_t>(LoWord(static_cast<uintptr_t>(FMessage.LParam)));
  }
  int16_t YPos() const {
    return static_cast<int16_t>(HiWord(static_cast<uintptr_t>(FMessage.LParam)));
  }
  TPoint Pos() const { return {XPos(), YPos()}; }
  void SetPos(TPoint P) { FMessage.LParam = MakeLParam(P.X, P.Y); }
};

// CM_MOUSEWHEEL: the shift state in the low word of WParam, the delta in the high word.
class TCMMouseWheel : public TWMMouseWheel {
 public:
  using TWMMouseWheel::TWMMouseWheel;
  TShiftState ShiftState() const { return TShiftState::FromBits(Keys()); }
  void SetShiftState(TShiftState Value) { SetKeys(static_cast<Word>(Value.Bits())); }
};

struct DeviceContext;
using HDC = DeviceContext*;

// WM_PAINT: the device context to paint on travels in WParam; 0 is none.
class TWMPaint : public TMessageView {
 public:
  using TMessageView::TMessageView;
  HDC DC() const { return reinterpret_cast<HDC>(FMessage.WParam); }
};

// WM_SETFOCUS and WM_KILLFOCUS: the window that loses or gains the focus in WParam.
class TWMSetFocus : public TMessageView {
 public:
  using TMessageView::TMessageView;
  HWND FocusedWnd() const { return FMessage.WParam; }
};
using TWMKillFocus = TWMSetFocus;

// WM_IME_COMPOSITION: the whole composed text travels by address in LParam (a String that lives
// for the length of the call, never null), and the composition's cursor, in code units of that
// text, in WParam.
class TWMImeComposition : public TMessageView {
 public:
  using TMessageView::TMessageView;
  const String& Text() const { return *reinterpret_cast<const String*>(FMessage.LParam); }
  int32_t Cursor() const { return static_cast<int32_t>(FMessage.WParam); }
};
