#include "library/KySkinEngine.h"

#include "platform/Forms.h"
#include "platform/WinApi.h"

namespace {

const Char* const kParentRuleMessage =
    u"Control's Parent must as same as ControlEngine's TagretControl";

HWND HostHandle(const TKyControlEngine* Engine) {
  TWinControl* Host = Engine != nullptr ? Engine->TagretControl() : nullptr;
  return Host != nullptr ? Host->Handle() : 0;
}

}  // namespace

// ---- TKySkinControl

TKySkinControl::TKySkinControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FTabStop = false;
  FCanvas->SetControl(this);
}

TKySkinControl::~TKySkinControl() {
  Destroying();
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  // Leaving the engine here keeps it from routing to a freed control.
  if (FControlEngine != nullptr) FControlEngine->ForgetControl(this);
  FControlEngine = nullptr;
  FCanvas.reset();
}

void TKySkinControl::SetControlEngine(TKyControlEngine* Value) {
  if (Value == FControlEngine) return;
  if (FControlEngine != nullptr) FControlEngine->ForgetControl(this);
  FControlEngine = Value;
  if (Value == nullptr) return;
  if (Value->TagretControl() != Parent()) {
    if (Parent() == nullptr)
      SetParent(Value->TagretControl());
    else
      throw Exception(kParentRuleMessage);
  }
  Value->FControls.Add(this);
}

void TKySkinControl::SetParent(TWinControl* Value) {
  if (Value != nullptr && FControlEngine != nullptr && Value != FControlEngine->TagretControl())
    throw Exception(kParentRuleMessage);
  TControl::SetParent(Value);
}

void TKySkinControl::BringToFront() {
  TControl::BringToFront();
  if (FControlEngine == nullptr) return;
  TList<TKySkinControl*>& List = FControlEngine->FControls;
  List.Move(List.IndexOf(this), List.Count() - 1);
}

void TKySkinControl::SendToBack() {
  TControl::SendToBack();
  if (FControlEngine == nullptr) return;
  TList<TKySkinControl*>& List = FControlEngine->FControls;
  List.Move(List.IndexOf(this), 0);
}

bool TKySkinControl::Focused() const {
  if (FControlEngine == nullptr || FControlEngine->TagretControl() == nullptr) return false;
  return FControlEngine->TagretControl()->Focused() && FControlEngine->FActiveControl == this;
}

void TKySkinControl::PaintSkin() {
  FCanvas->Brush()->SetColor(clRed);
  FCanvas->FillRect(Rect(0, 0, Width(), Height()));
}

void TKySkinControl::KeyDown(Word& Key, TShiftState Shift) {
  FireEvent(FOnKeyDown, this, Key, Shift);
}

void TKySkinControl::KeyUp(Word& Key, TShiftState Shift) {
  FireEvent(FOnKeyUp, this, Key, Shift);
}

void TKySkinControl::KeyPress(Char& Key) {
  FireEvent(FOnKeyPress, this, Key);
}

void TKySkinControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TKyControlEngine* Engine = FControlEngine;
  if (Engine != nullptr) {
    if (Engine->FActiveControl == this) return;
    const HWND Host = HostHandle(Engine);
    if (Engine->FActiveControl != nullptr) Engine->FActiveControl->Perform(WM_KILLFOCUS, Host, 1);
    Engine->FActiveControl = this;
    Perform(WM_SETFOCUS, Host, 1);
  }
  TControl::MouseDown(Button, Shift, X, Y);
}

void TKySkinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    default: TControl::Dispatch(Message); break;
  }
}

// The canvas is bound only for the length of PaintSkin, and unbound and unlocked again
// whatever PaintSkin throws.
void TKySkinControl::WMPaint(TMessage& Message) {
  const HDC DC = TWMPaint(Message).DC();
  if (DC == nullptr || ComponentState().Contains(csDestroying)) return;
  const TCanvasPaintBinding Binding(*FCanvas, DC);
  PaintSkin();
}

void TKySkinControl::WMMouseWheel(TMessage& Message) {
  if (!Mouse()->WheelPresent()) {
    Mouse()->SetWheelPresent(true);
    Mouse()->SettingChanged(SPI_GETWHEELSCROLLLINES);
  }
  TCMMouseWheel Wheel(Message);
  const TShiftState Shift = KeysToShiftState(Wheel.Keys());
  Wheel.SetShiftState(Shift);
  if (DoMouseWheel(Shift, Wheel.WheelDelta(), {Wheel.XPos(), Wheel.YPos()})) Message.Result = 1;
  // Offered to the parent form as it stands: the key word already holds the shift state.
  if (Message.Result == 0) MouseWheelHandler(Message);
}

void TKySkinControl::WMSetFocus(TMessage& Message) {
  DefaultHandler(Message);
}

void TKySkinControl::WMKillFocus(TMessage& Message) {
  DefaultHandler(Message);
}

void TKySkinControl::HandleKeyMessage(TMessage& Message) {
  TWMKey Key(Message);
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      if (!DispatchKeyDown(Key)) PassToHost(Message);
      if (FControlEngine != nullptr && FControlEngine->TagretControl() != nullptr)
        FControlEngine->TagretControl()->UpdateUIState(Key.CharCode());
      break;
    }
    case WM_KEYUP:
      if (!DispatchKeyUp(Key)) PassToHost(Message);
      break;
    case WM_CHAR:
      if (!DispatchKeyPress(Key)) PassToHost(Message);
      break;
    case CM_DIALOGKEY:
      if (Key.CharCode() == VK_TAB && !FTabStop) TabToNextControl();
      break;
    case CM_DIALOGCHAR: ClickOnDialogChar(Message); break;
    default: break;
  }
}

// The flag is cleared also when the host's handling throws, so that one failing handler
// does not stop all routing for good.
void TKySkinControl::PassToHost(TMessage& Message) {
  TKyControlEngine* Engine = FControlEngine;
  if (Engine == nullptr) return;
  struct Lock {
    TKyControlEngine& Engine;
    explicit Lock(TKyControlEngine& E) : Engine(E) { Engine.LockMsgToTargControl = true; }
    ~Lock() { Engine.LockMsgToTargControl = false; }
  } Locked(*Engine);
  Engine->EngineWndProc(Message);
}

bool TKySkinControl::DispatchKeyDown(TWMKey& Message) {
  return DispatchKey(Message, &TWinControl::DoKeyDown, &TKySkinControl::KeyDown);
}

bool TKySkinControl::DispatchKeyUp(TWMKey& Message) {
  return DispatchKey(Message, &TWinControl::DoKeyUp, &TKySkinControl::KeyUp);
}

// A parent form other than the host previews the key first (and its top-level form, when it
// is embedded); then the control's own event, unless the control has no standard events.
bool TKySkinControl::DispatchKey(TWMKey& Message, bool (TWinControl::*FormStep)(TWMKey&),
                                 void (TKySkinControl::*ControlStep)(Word&, TShiftState)) {
  TCustomForm* Form = GetParentForm(this, false);
  TWinControl* Host = FControlEngine != nullptr ? FControlEngine->TagretControl() : nullptr;
  if (Form != nullptr && Form != static_cast<TControl*>(Host)) {
    if (Form->KeyPreview() && (Form->*FormStep)(Message)) return true;
    if (Form->Parent() != nullptr) {
      TCustomForm* Top = GetParentForm(Form, true);
      if (Top != nullptr && Top != Form && Top->KeyPreview() && (Top->*FormStep)(Message))
        return true;
    }
  }
  const TShiftState Shift = KeyDataToShiftState(Message.KeyData());
  if (ControlStyle().Contains(csNoStdEvents)) return false;
  Word Key = Message.CharCode();
  (this->*ControlStep)(Key, Shift);
  Message.SetCharCode(Key);
  return Key == 0;
}

// The preview goes through the host: its own key-press step offers the character to the
// form's preview and then fires the host's OnKeyPress.
bool TKySkinControl::DispatchKeyPress(TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this, true);
  TWinControl* Host = FControlEngine != nullptr ? FControlEngine->TagretControl() : nullptr;
  if (Form != nullptr && Host != nullptr && static_cast<TControl*>(Host) != Form &&
      Form->KeyPreview() && Host->DoKeyPress(Message))
    return true;
  if (ControlStyle().Contains(csNoStdEvents)) return false;
  Char Key = static_cast<Char>(Message.CharCode());
  KeyPress(Key);
  Message.SetCharCode(Key);
  return Message.CharCode() == 0;
}

// Tab moves forward through the engine's list and wraps, whatever the shift state, the
// visibility or the enabled state of the next control. The key stays unconsumed.
void TKySkinControl::TabToNextControl() {
  TKyControlEngine* Engine = FControlEngine;
  if (Engine == nullptr) return;
  TList<TKySkinControl*>& List = Engine->FControls;
  const int32_t Index = List.IndexOf(this);
  const int32_t Next = Index == List.Count() - 1 ? 0 : Index + 1;
  const HWND Host = HostHandle(Engine);
  List.Items(Index)->Perform(WM_KILLFOCUS, Host, 0);
  List.Items(Next)->Perform(WM_SETFOCUS, Host, 0);
  Engine->FActiveControl = List.Items(Next);
}

void TKySkinControl::ClickOnDialogChar(TMessage& Message) {
  const Word CharCode = TWMKey(Message).CharCode();
  const TCaption Text = Caption();
  if ((IsAccel(CharCode, Text) || CharCode == VK_SPACE) && Enabled() && Visible() &&
      Parent() != nullptr && Parent()->Showing()) {
    // Click may run a modal loop or delete this control: only the message is touched after it.
    Click();
    Message.Result = 1;
    return;
  }
  Dispatch(Message);
}

// ---- TKyControlEngine

TKyControlEngine::TKyControlEngine(TComponent* AOwner) : TComponent(AOwner) {
  LockMsgToTargControl = false;
}

TKyControlEngine::~TKyControlEngine() {
  Destroying();
  SetTagretControl(nullptr);
  // Controls that outlive the engine are detached rather than left pointing at it.
  for (TKySkinControl* Control : FControls)
    Control->FControlEngine = nullptr;
  FControls.Clear();
  FActiveControl = nullptr;
}

void TKyControlEngine::SetTagretControl(TWinControl* Value) {
  if (Value == FTagretControl) return;
  if (FTagretControl != nullptr) {
    FTagretControl->WindowProc = OldWndProc;
    FTagretControl->RemoveFreeNotification(this);
  }
  OldWndProc = nullptr;
  FTagretControl = Value;
  if (Value != nullptr) {
    OldWndProc = Value->WindowProc;
    // A virtual call: a descendant's override is the procedure installed.
    Value->WindowProc = [this](TMessage& Message) { EngineWndProc(Message); };
    Value->FreeNotification(this);
  }
}

void TKyControlEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FTagretControl) {
    FTagretControl = nullptr;
    OldWndProc = nullptr;
  }
}

void TKyControlEngine::ForgetControl(TKySkinControl* Control) {
  FControls.Remove(Control);
  if (FActiveControl == Control) FActiveControl = nullptr;
}

TKySkinControl* TKyControlEngine::FindControlAtPoint(TPoint p) const {
  for (int32_t I = FControls.Count() - 1; I >= 0; --I) {
    TKySkinControl* Control = FControls.Items(I);
    const TRect Area{Control->Left(), Control->Top(), Control->Left() + Control->Width(),
                     Control->Top() + Control->Height()};
    if (PtInRect(Area, p)) return Control;
  }
  return nullptr;
}

void TKyControlEngine::PassOn(TMessage& Message) {
  if (OldWndProc) OldWndProc(Message);
}

void TKyControlEngine::EngineWndProc(TMessage& Message) {
  if (LockMsgToTargControl) {
    PassOn(Message);
    return;
  }
  switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (FActiveControl != nullptr) FActiveControl->Dispatch(Message);
      PassOn(Message);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      if (FTagretControl != nullptr && FTagretControl->Focused() && FActiveControl != nullptr)
        FActiveControl->HandleKeyMessage(Message);
      else
        PassOn(Message);
      break;
    case WM_LBUTTONDOWN:
      // A host that cannot take the focus (hidden or disabled) simply does not get it.
      if (FTagretControl != nullptr && FTagretControl->CanFocus()) FTagretControl->SetFocus();
      PassOn(Message);
      break;
    case WM_MOUSEWHEEL: RouteWheel(Message); break;
    case CM_WANTSPECIALKEY:
      if (FActiveControl != nullptr) {
        FActiveControl->Dispatch(Message);
        if (Message.Result == 1) break;
      }
      PassOn(Message);
      break;
    default: PassOn(Message); break;
  }
}

// The wheel goes to the front-most control under the pointer, with the position rewritten
// from screen to host-client coordinates; the host's focus is not examined.
void TKyControlEngine::RouteWheel(TMessage& Message) {
  if (FTagretControl == nullptr) return;
  TWMMouseWheel Wheel(Message);
  const TPoint P = FTagretControl->ScreenToClient({Wheel.XPos(), Wheel.YPos()});
  TKySkinControl* Control = FindControlAtPoint(P);
  if (Control == nullptr) {
    PassOn(Message);
    return;
  }
  Wheel.SetPos(P);
  Control->Dispatch(Message);
}
