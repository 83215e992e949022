#include "library/KySkinEngine.h"

#include "platform/Forms.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"

namespace {

const Char* const kParentRuleMessage =
    u"Control's Parent must as same as ControlEngine's TagretControl";

HWND HostHandle(const TKyControlEngine* Engine) {
  TWinControl* Host = Engine != nullptr ? Engine->TagretControl() : nullptr;
  return Host != nullptr ? Host->Handle() : 0;
}

}  // namespace

// What an engine installs in its host. While the engine is hooked there the host's procedure
// calls EngineWndProc. When the engine leaves a host on which another engine hooked itself
// later, the later one still holds this link as the procedure it replaced: the link then
// passes every message straight to the procedure the leaving engine had replaced, so each
// engine of a chain unhooks only itself.
struct TKyEngineHook {
  TKyControlEngine* Engine;  // null once the engine has left the host
  TWndMethod Bypass;         // the procedure the engine replaced, once it has left
};

namespace {

// The callable stored in the host's WindowProc; recognisable, so that an engine can tell
// whether it is the last one hooked.
struct TKyHookCall {
  std::shared_ptr<TKyEngineHook> Hook;
  void operator()(TMessage& Message) const {
    if (Hook->Engine != nullptr) {
      Hook->Engine->EngineWndProc(Message);
    } else if (Hook->Bypass) {
      const TWndMethod Next = Hook->Bypass;  // the call may drop this link
      Next(Message);
    }
  }
};

}  // namespace

// ---- TKySkinControl

TKySkinControl::TKySkinControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

// What could throw here is the engine list's checked index, which Remove keeps in bounds.
// NOLINTNEXTLINE(bugprone-exception-escape)
TKySkinControl::~TKySkinControl() {
  Destroying();
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  // Leaving the engine here keeps it from routing to a freed control.
  if (FControlEngine != nullptr) {
    FControlEngine->RemoveControl(this);
    RemoveFreeNotification(FControlEngine);
  }
  FControlEngine = nullptr;
  FCanvas.reset();
}

void TKySkinControl::SetControlEngine(TKyControlEngine* Value) {
  if (Value == FControlEngine) return;
  if (FControlEngine != nullptr) {
    FControlEngine->RemoveControl(this);
    RemoveFreeNotification(FControlEngine);
  }
  FControlEngine = Value;
  if (Value == nullptr) return;
  // Before the parent rule can throw: a control left referring to the engine outside its
  // list must still learn of the engine's deletion.
  FreeNotification(Value);
  if (Value->TagretControl() != Parent()) {
    if (Parent() == nullptr)
      SetParent(Value->TagretControl());
    else
      throw Exception(kParentRuleMessage);
  }
  Value->AddControl(this);
}

void TKySkinControl::SetParent(TWinControl* Value) {
  if (Value != nullptr && FControlEngine != nullptr && Value != FControlEngine->TagretControl())
    throw Exception(kParentRuleMessage);
  TControl::SetParent(Value);
}

// A control that refers to an engine without being in its list (its attach failed) only
// changes its place among its parent's children.
void TKySkinControl::BringToFront() {
  TControl::BringToFront();
  if (InEngineList()) FControlEngine->BringControlToFront(this);
}

void TKySkinControl::SendToBack() {
  TControl::SendToBack();
  if (InEngineList()) FControlEngine->SendControlToBack(this);
}

bool TKySkinControl::InEngineList() const {
  return FControlEngine != nullptr && FControlEngine->HasControl(this);
}

bool TKySkinControl::Focused() const {
  if (FControlEngine == nullptr || FControlEngine->TagretControl() == nullptr) return false;
  return FControlEngine->TagretControl()->Focused() && FControlEngine->ActiveControl() == this;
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

// The focus handlers may delete this control, the one losing the focus or the engine: each
// step after one of them checks what it is about to touch.
void TKySkinControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // A press on the active control changes nothing and fires nothing.
  if (InEngineList() && FControlEngine->ActiveControl() == this) return;
  if (!BecomeActive()) return;
  TControl::MouseDown(Button, Shift, X, Y);
}

bool TKySkinControl::BecomeActive() {
  const TComponentRef<TKySkinControl> Self(this);
  // A control outside its engine's list (its attach failed) never becomes the active one.
  const TComponentRef<TKyControlEngine> Engine(InEngineList() ? FControlEngine : nullptr);
  if (!Engine.Alive()) return true;
  TKySkinControl* const Losing = Engine->ActiveControl();
  if (Losing == this) return true;
  const HWND Host = HostHandle(Engine.Get());
  if (Losing != nullptr) Losing->Perform(WM_KILLFOCUS, Host, 1);
  if (!Self.Alive()) return false;
  if (Engine.Alive()) {
    Engine->SetActiveControl(this);
    Perform(WM_SETFOCUS, Host, 1);
  }
  return Self.Alive();
}

void TKySkinControl::SetFocus() {
  if (!InEngineList()) return;
  const TComponentRef<TKySkinControl> Self(this);
  TWinControl* const Host = FControlEngine->TagretControl();
  // The host's focus messages reach handlers that may delete this control.
  if (Host != nullptr && !Host->Focused() && Host->CanFocus()) Host->SetFocus();
  if (Self.Alive() && InEngineList()) BecomeActive();
}

void TKySkinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    case CM_TAKEFOCUS:
      // As a click would: a hidden or disabled control, or one outside an engine, cannot.
      if (!InEngineList() || !Enabled() || !Visible()) break;
      Message.Result = 1;
      SetFocus();  // the focus messages may delete this control
      break;
    default: TControl::Dispatch(Message); break;
  }
}

// The canvas is bound only for the length of PaintSkin, and unbound and unlocked again
// whatever PaintSkin throws.
void TKySkinControl::WMPaint(TMessage& Message) {
  const HDC DC = TWMPaint(Message).DC();
  if (DC == nullptr || ComponentState().Contains(csDestroying)) return;
  const TCanvasPaintBinding Binding(*FCanvas, DC, LifeToken());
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
  const TComponentRef<TKySkinControl> Self(this);
  const TComponentRef<TCustomForm> Form(GetParentForm(this, true));
  if (DoMouseWheel(Shift, Wheel.WheelDelta(), {Wheel.XPos(), Wheel.YPos()})) Message.Result = 1;
  if (Message.Result != 0) return;
  // Offered to the parent form as it stands: the key word already holds the shift state. A
  // wheel handler that deleted the control leaves the offer to the form, if it is still there.
  if (Self.Alive())
    MouseWheelHandler(Message);
  else if (Form.Alive())
    Message.Result = Form->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TKySkinControl::WMSetFocus(TMessage& Message) {
  DefaultHandler(Message);
}

void TKySkinControl::WMKillFocus(TMessage& Message) {
  DefaultHandler(Message);
}

void TKySkinControl::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FControlEngine) FControlEngine = nullptr;
}

// The key events may delete this control, its engine or the host: what follows them goes
// through references taken before. An unconsumed key still reaches the host when the control
// is gone, and the host's keyboard cues are updated whenever the host is still there.
void TKySkinControl::HandleKeyMessage(TMessage& Message) {
  TWMKey Key(Message);
  const TComponentRef<TKyControlEngine> Engine(FControlEngine);
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      const TComponentRef<TWinControl> Host(Engine.Alive() ? Engine->TagretControl() : nullptr);
      if (!DispatchKeyDown(Key)) PassToHost(Engine, Message);
      if (Host.Alive()) Host->UpdateUIState(Key.CharCode());
      break;
    }
    case WM_KEYUP:
      if (!DispatchKeyUp(Key)) PassToHost(Engine, Message);
      break;
    case WM_CHAR:
      if (!DispatchKeyPress(Key)) PassToHost(Engine, Message);
      break;
    case CM_DIALOGKEY:
      if (Key.CharCode() == VK_TAB && !FTabStop) TabToNextControl();
      break;
    case CM_DIALOGCHAR: ClickOnDialogChar(Message); break;
    // A control that shows no composition leaves it to the host (the input method's own
    // window shows it then).
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION: PassToHost(Engine, Message); break;
    default: break;
  }
}

// The flag is cleared also when the host's handling throws, so that one failing handler
// does not stop all routing for good, and only while the engine still exists: the host's
// handlers may delete it.
void TKySkinControl::PassToHost(const TComponentRef<TKyControlEngine>& Engine, TMessage& Message) {
  if (!Engine.Alive()) return;
  struct Lock {
    const TComponentRef<TKyControlEngine>& Engine;
    explicit Lock(const TComponentRef<TKyControlEngine>& E) : Engine(E) {
      Engine->LockMsgToTargControl = true;
    }
    ~Lock() {
      if (Engine.Alive()) Engine->LockMsgToTargControl = false;
    }
  } Locked(Engine);
  Engine->EngineWndProc(Message);
}

bool TKySkinControl::DispatchKeyDown(TWMKey& Message) {
  return DispatchKey(TKeyStep::Down, Message);
}

bool TKySkinControl::DispatchKeyUp(TWMKey& Message) {
  return DispatchKey(TKeyStep::Up, Message);
}

// A parent form other than the host previews the key first (and its top-level form, when it
// is embedded); then the control's own event, unless the control has no standard events.
// A preview that deletes the control leaves the key unconsumed, for the host.
bool TKySkinControl::DispatchKey(TKeyStep Step, TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this, false);
  TWinControl* Host = FControlEngine != nullptr ? FControlEngine->TagretControl() : nullptr;
  if (Form != nullptr && Form != static_cast<TControl*>(Host)) {
    const TComponentRef<TKySkinControl> Self(this);
    const TComponentRef<TCustomForm> Previewer(Form);
    if (Form->PreviewKey(Step, Message)) return true;
    if (!Self.Alive()) return false;
    if (Previewer.Alive() && Form->Parent() != nullptr) {
      TCustomForm* Top = GetParentForm(Form, true);
      if (Top != nullptr && Top != Form && Top->PreviewKey(Step, Message)) return true;
      if (!Self.Alive()) return false;
    }
  }
  return RunOwnKeyStep(*this, Message, [this, Step](Word& Key, TShiftState Shift) {
    if (Step == TKeyStep::Down)
      KeyDown(Key, Shift);
    else
      KeyUp(Key, Shift);
  });
}

// The preview goes through the host: its own key-press step offers the character to the
// form's preview and then fires the host's OnKeyPress.
bool TKySkinControl::DispatchKeyPress(TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this, true);
  TWinControl* Host = FControlEngine != nullptr ? FControlEngine->TagretControl() : nullptr;
  if (Form != nullptr && Host != nullptr && static_cast<TControl*>(Host) != Form &&
      Form->KeyPreview()) {
    const TComponentRef<TKySkinControl> Self(this);
    if (Host->DoKeyPress(Message)) return true;
    if (!Self.Alive()) return false;
  }
  return RunOwnKeyStep(*this, Message, [this](Word& Key, TShiftState) {
    auto Character = static_cast<Char>(Key);
    KeyPress(Character);
    Key = Character;
  });
}

// Tab moves forward through the engine's list and wraps, whatever the shift state, the
// visibility or the enabled state of the next control. The key stays unconsumed. The focus
// handlers may delete either control or the engine: the next control is chosen before them,
// and each later step runs only while what it touches is still there.
void TKySkinControl::TabToNextControl() {
  const TComponentRef<TKyControlEngine> Engine(FControlEngine);
  if (!Engine.Alive()) return;
  const TList<TKySkinControl*>& List = Engine->Controls();
  const int32_t Index = List.IndexOf(this);
  if (Index < 0) return;  // an attach that failed: the control is not in the list
  const TComponentRef<TKySkinControl> Next(List.Items(Index == List.Count() - 1 ? 0 : Index + 1));
  const HWND Host = HostHandle(Engine.Get());
  Perform(WM_KILLFOCUS, Host, 0);
  if (!Engine.Alive() || !Next.Alive()) return;
  Next->Perform(WM_SETFOCUS, Host, 0);
  if (!Engine.Alive() || !Next.Alive() || Next->FControlEngine != Engine.Get()) return;
  Engine->SetActiveControl(Next.Get());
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

TKyControlEngine::TKyControlEngine(TComponent* AOwner) : TComponent(AOwner) {}

// Controls that outlive the engine, attached or left outside its list by a failed attach,
// forget it through their free notification.
TKyControlEngine::~TKyControlEngine() {
  Destroying();
  SetTagretControl(nullptr);
  FControls.Clear();
  FActiveControl = nullptr;
}

void TKyControlEngine::SetTagretControl(TWinControl* Value) {
  if (Value == FTagretControl) return;
  if (FTagretControl != nullptr) {
    Unhook();
    FTagretControl->RemoveFreeNotification(this);
  }
  FOldWndProc = nullptr;
  FTagretControl = Value;
  if (Value != nullptr) {
    FOldWndProc = Value->WindowProc;
    // EngineWndProc is virtual: a descendant's override is the procedure installed.
    FHook = std::make_shared<TKyEngineHook>(TKyEngineHook{this, nullptr});
    Value->WindowProc = TKyHookCall{FHook};
    Value->FreeNotification(this);
  }
}

// The last engine hooked gives the host the procedure it found there; one hooked earlier
// turns its link into a pass-through, since a later engine calls it as its own FOldWndProc.
void TKyControlEngine::Unhook() {
  const auto* Installed = FTagretControl->WindowProc.target<TKyHookCall>();
  if (Installed != nullptr && Installed->Hook == FHook) FTagretControl->WindowProc = FOldWndProc;
  FHook->Bypass = FOldWndProc;
  FHook->Engine = nullptr;
  FHook = nullptr;
}

// A host that is deleted is forgotten; a message still in flight goes nowhere afterwards.
void TKyControlEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FTagretControl) {
    FTagretControl = nullptr;
    FOldWndProc = nullptr;
    FHook->Engine = nullptr;
    FHook->Bypass = nullptr;
    FHook = nullptr;
  }
}

void TKyControlEngine::AddControl(TKySkinControl* Control) {
  FControls.Add(Control);
}

void TKyControlEngine::RemoveControl(TKySkinControl* Control) {
  FControls.Remove(Control);
  if (FActiveControl == Control) FActiveControl = nullptr;
}

bool TKyControlEngine::HasControl(const TKySkinControl* Control) const {
  return FControls.IndexOf(const_cast<TKySkinControl*>(Control)) >= 0;
}

void TKyControlEngine::BringControlToFront(TKySkinControl* Control) {
  const int32_t Index = FControls.IndexOf(Control);
  if (Index >= 0) FControls.Move(Index, FControls.Count() - 1);
}

void TKyControlEngine::SendControlToBack(TKySkinControl* Control) {
  const int32_t Index = FControls.IndexOf(Control);
  if (Index >= 0) FControls.Move(Index, 0);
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
  if (FOldWndProc) FOldWndProc(Message);
}

// While the engine is still hooked where the message came in, this is PassOn; after a
// handler deleted or moved it, the message takes the procedure the engine had replaced.
void TKyControlEngine::PassOnAfterCallOut(const std::shared_ptr<TKyEngineHook>& Hook,
                                          TMessage& Message) {
  if (Hook == nullptr) return;  // the engine had no host
  if (Hook->Engine != nullptr) {
    Hook->Engine->PassOn(Message);
  } else if (Hook->Bypass) {
    const TWndMethod Next = Hook->Bypass;
    Next(Message);
  }
}

void TKyControlEngine::EngineWndProc(TMessage& Message) {
  if (LockMsgToTargControl) {
    PassOn(Message);
    return;
  }
  // Where a handler runs before the message goes on, the hook is held (it outlives a handler
  // deleting or unhooking this engine); other messages pay nothing for it.
  switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const std::shared_ptr<TKyEngineHook> Hook = FHook;
      if (FActiveControl != nullptr) FActiveControl->Dispatch(Message);
      PassOnAfterCallOut(Hook, Message);
      break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      if (FTagretControl != nullptr && FTagretControl->Focused() && FActiveControl != nullptr)
        FActiveControl->HandleKeyMessage(Message);
      else
        PassOn(Message);
      break;
    case WM_LBUTTONDOWN: {
      const std::shared_ptr<TKyEngineHook> Hook = FHook;
      // A host that cannot take the focus (hidden or disabled) simply does not get it.
      if (FTagretControl != nullptr && FTagretControl->CanFocus()) FTagretControl->SetFocus();
      PassOnAfterCallOut(Hook, Message);
      break;
    }
    case WM_MOUSEWHEEL: RouteWheel(Message); break;
    case CM_WANTSPECIALKEY: {
      const std::shared_ptr<TKyEngineHook> Hook = FHook;
      if (FActiveControl != nullptr) {
        FActiveControl->Dispatch(Message);
        if (Message.Result == 1) break;
      }
      PassOnAfterCallOut(Hook, Message);
      break;
    }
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

// The published properties, as form files store them.
bool KyRegisterSkinEngineStreaming() {
  static const bool Registered =
      RegisterStreamedClass(typeid(TKySkinControl),
                            {"TKySkinControl",
                             "TControl",
                             Published::Constructor<TKySkinControl>(),
                             {
                                 Published::Component<TKySkinControl, TKyControlEngine>(
                                     "ControlEngine", &TKySkinControl::ControlEngine,
                                     &TKySkinControl::SetControlEngine),
                             },
                             {},
                             {}}) &&
      RegisterStreamedClass(typeid(TKyControlEngine),
                            {"TKyControlEngine",
                             "",
                             Published::Constructor<TKyControlEngine>(),
                             {
                                 Published::Component<TKyControlEngine, TWinControl>(
                                     "TagretControl", &TKyControlEngine::TagretControl,
                                     &TKyControlEngine::SetTagretControl),
                             },
                             {},
                             {}});
  return Registered;
}

namespace {

// Also as a shared library loads, for programs that include none of its headers.
const bool KySkinEngineStreamedOnLoad = KyRegisterSkinEngineStreaming();

}  // namespace
