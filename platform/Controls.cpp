/*
 * Implements a tree of message-driven controls that are drawn into their top-level window.
 * Messages enter through WindowProc and pass WndProc, where clicks are tracked and a window hands
 * mouse input to a child, then Dispatch, whose handlers fire the events. Capture, hover, focus and
 * click count live in the window system's shared targets, so a control that dies or leaves its
 * parent must be forgotten there. Font and colour changes travel down to children that still
 * follow their parent. An event handler may delete the control it runs for, so many methods hold a
 * TComponentRef across a call and stop when it is no longer alive.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <cstring>

#include "platform/Streaming.h"
#include "platform/WinApi.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/HandlerErrors.h"
#include "platform/detail/WindowSystem.h"

namespace {
WindowSystem& System() {
  return WindowSystem::Instance();
}
}  // namespace

TControl* GetCaptureControl() {
  return System().Targets().CaptureControl();
}

// A repeated request stops at the first line and never reaches the window system. The new holder
// is recorded before the system's own capture is switched, and a null Control releases both.
void SetCaptureControl(TControl* Control) {
  if (GetCaptureControl() == Control) return;
  System().Targets().SetCaptureControl(Control);
  System().CaptureMouse(Control != nullptr);
}

// A receiver need not be a windowed control, so its component is cast: an unknown handle and a
// receiver of another kind both give null.
TWinControl* FindControl(HWND Handle) {
  TMessageReceiver* Receiver = System().Windows().ReceiverOf(Handle);
  return Receiver != nullptr ? dynamic_cast<TWinControl*>(Receiver->ReceiverComponent()) : nullptr;
}

namespace {
bool IsDialogScope(const TControl* Control) {
  const TWinControl* Window = Control->AsWinControl();
  return Window != nullptr && Window->IsDialogScope();
}
}  // namespace

TWinControl* DialogScopeOf(TControl* Control, bool TopLevel) {
  if (Control == nullptr) return nullptr;
  // With TopLevel the climb ignores scopes on the way and ends at the root; without it the climb
  // ends at the first scope, which may be Control itself. For a button in scope B that is itself
  // placed in scope A, false gives B and true gives A. The climb can also end at a root that is no
  // scope, hence the second test below.
  while ((TopLevel || !IsDialogScope(Control)) && Control->Parent() != nullptr)
    Control = Control->Parent();
  return IsDialogScope(Control) ? Control->AsWinControl() : nullptr;
}

bool RunOwnKeyStep(const TControl& Control, TWMKey& Message,
                   const std::function<void(Word& Key, TShiftState Shift)>& Handler) {
  if (Control.ControlStyle().Contains(csNoStdEvents)) return false;
  // The handler works on a copy of the key, which is written back so that later default handling
  // sees a changed key. After the call only locals and Message are used, never Control, because
  // the handler may have deleted it.
  Word Key = Message.CharCode();
  Handler(Key, KeyDataToShiftState(Message.KeyData()));
  Message.SetCharCode(Key);
  return Key == 0;
}

// Only top-level windows have pixels; every control's place is an offset into one of them.
TWinControl* OffsetToTopWindow(const TControl* Control, TRect& Rect) {
  // The root's own Left and Top are not added, since they place the window on the screen and not
  // within itself. A control at (5, 5) in a panel at (10, 20) of a form at (300, 200) has its Rect
  // moved by (15, 25).
  const TControl* Top = Control;
  for (; Top->Parent() != nullptr; Top = Top->Parent())
    OffsetRect(Rect, Top->Left(), Top->Top());
  return const_cast<TWinControl*>(Top->AsWinControl());
}

bool IsAccel(Word CharCode, const String& Caption) {
  // Folds only a to z; any other letter has to match exactly.
  auto Upper = [](char32_t C) -> char32_t { return (C >= u'a' && C <= u'z') ? C - 32 : C; };
  // The bound leaves out a trailing '&', which has no character after it, and copes with an empty
  // caption. A doubled '&&' is stepped over as a pair, and the first single '&' decides the
  // answer: in "Fish && &Chips" the pair is skipped and C is compared.
  for (size_t I = 0; I + 1 < Caption.size(); ++I) {
    if (Caption[I] != u'&') continue;
    if (Caption[I + 1] == u'&') {
      ++I;
      continue;
    }
    return Upper(Caption[I + 1]) == Upper(CharCode);
  }
  return false;
}

TMouse* Mouse() {
  static TMouse* Instance = new TMouse;  // lives as long as the process
  return Instance;
}

// There is no desktop-wide wheel setting here; three lines a notch is the usual default.
void TMouse::SettingChanged(UINT Setting) {
  if (Setting == SPI_GETWHEELSCROLLLINES) FWheelScrollLines = 3;
}

int32_t TMouse::ClickCount() const {
  return System().Targets().ClickCount();
}

void TMouse::SetClickCount(int32_t Value) {
  System().Targets().SetClickCount(Value);
}

TPoint TMouse::CursorPos() const {
  TPoint P;
  GetCursorPos(P);
  return P;
}

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  // The call is virtual, so a derived class's WndProc receives the messages although the binding
  // is made here. The lambda holds this, so it is valid only for this very object.
  WindowProc = [this](TMessage& Message) { WndProc(Message); };
  FFont->SetOnChange([this](TObject*) { FontChanged(); });
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TControl::~TControl() {
  BeginDestruction();
  // Needed here as well as in RemoveControl, which a control without a parent never reaches.
  System().ForgetControl(this);
  if (FParent != nullptr) {
    // Runs while FParent is still set, because the window to repaint is found through it. In a
    // destructor this is TControl's own Invalidate, also for a windowed control.
    Invalidate();
    FParent->RemoveControl(this);
    FParent = nullptr;
  }
}

void TControl::SetParent(TWinControl* Value) {
  if (FParent == Value) return;
  if (FParent != nullptr) {
    // The old place is marked while FParent still names the old parent; after the switch the way
    // to that window would be lost.
    Invalidate();
    FParent->RemoveControl(this);
  }
  FParent = Value;
  if (FParent != nullptr) {
    FParent->InsertControl(this);
    // Font and colour are taken over only while the control follows its parent's. This is also
    // where ParentFont or ParentColor, switched on before there was a parent, takes effect.
    if (FParentFont) AdoptParentFont();
    const TComponentRef<TControl> Self(this);
    if (FParentColor) AdoptParentColor();  // CM_COLORCHANGED may reach a handler
    if (Self.Alive()) Invalidate();
  }
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Marks the place being left; the second call marks the new one. A control 20 wide that moves
  // from x = 0 to x = 50 would otherwise leave its old picture at 0 to 19.
  Invalidate();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
}

// A control that is hidden lets the mouse capture go: the release of a press then reaches
// whatever is under the pointer, and the hidden control neither gets it nor clicks.
void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // TControl::Invalidate ignores a hidden control, so hiding has to mark the area before FVisible
  // changes, and showing relies on the call at the end.
  if (FVisible) Invalidate();
  if (!Value && MouseCapture()) SetCaptureControl(nullptr);
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  Invalidate();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // The repaint comes from this message: TControl::Dispatch answers it with Invalidate. A class
  // that handles the message itself must pass it on or repaint on its own.
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const String& Value) {
  // The standard comparison of UTF-16 strings goes one unit at a time; an edit box sets its
  // whole text, tens of thousands of units, at every keystroke.
  if (Value.size() == FText.size() &&
      std::memcmp(Value.data(), FText.data(), Value.size() * sizeof(Char)) == 0)
    return;
  // Stored before the message goes out, so that its handler reads the new text. Nothing is
  // invalidated here: a class that shows its text repaints when it gets CM_TEXTCHANGED.
  FText = Value;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool Value) {
  // Switching this off keeps the font last copied. Switching it on without a parent only records
  // the wish, which SetParent carries out later.
  FParentFont = Value;
  if (Value && FParent != nullptr) AdoptParentFont();
}

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // A colour of its own ends the following of the parent, and does so before ColorChanged, so that
  // handlers of the message already see the new state.
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value && FParent != nullptr) AdoptParentColor();
}

// Takes the parent's colour, still following it; a colour that does not change sends nothing.
void TControl::AdoptParentColor() {
  if (FColor == FParent->Color()) return;
  FColor = FParent->Color();
  ColorChanged();
}

TComponent* TControl::GetParentComponent() const {
  return FParent;
}

void TControl::SetParentComponent(TComponent* Value) {
  if (auto* Window = dynamic_cast<TWinControl*>(Value)) SetParent(Window);
}

void TControl::ColorChanged() {
  const TComponentRef<TControl> Self(this);
  Perform(CM_COLORCHANGED, 0, 0);
  if (Self.Alive()) Invalidate();  // a handler of the message may delete the control
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  // The pointer's shape changes at once only when the pointer is over this control. The default
  // cursor has no shape of its own and is shown as the arrow.
  if (System().Targets().HoverControl() == this)
    System().SetCursorShape(Value == crDefault ? crArrow : Value);
}

// Copies the parent's font; the control keeps following the parent (FontChanged would clear
// ParentFont for a font set on the control itself).
void TControl::AdoptParentFont() {
  FFont->Assign(FParent->Font());
  // Has to come after Assign: the font's change notice runs FontChanged, which clears the flag. In
  // the other order a control would stop following its parent after the first copy.
  FParentFont = true;
}

// A font set on the control itself stops following the parent's.
void TControl::FontChanged() {
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
  Invalidate();
}

// The rectangle begins in the control's own coordinates and is moved into those of the top window,
// whose handle is the one marked. Nothing happens while the control is hidden, has no parent, or
// its parent or top window has no handle yet, so setting properties during construction costs no
// painting.
void TControl::Invalidate() {
  if (!FVisible || FParent == nullptr || !FParent->HandleAllocated()) return;
  TRect R{0, 0, FWidth, FHeight};
  TWinControl* Window = OffsetToTopWindow(this, R);
  if (Window == nullptr || !Window->HandleAllocated()) return;
  // A control that does not declare itself opaque lets its background show, so the erase flag asks
  // for that to be redrawn as well.
  InvalidateRect(Window->Handle(), &R, !FControlStyle.Contains(csOpaque));
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  // The request names no control, so it is not narrowed to this one's area.
  System().PaintAll();
}

bool TControl::IsShowing() const {
  // A control without a parent answers false here, so the climb can end in true only at a class
  // that overrides this method.
  return FVisible && FParent != nullptr && FParent->IsShowing();
}

TPoint TControl::ClientOrigin() const {
  if (FParent == nullptr) return {FLeft, FTop};
  const TPoint Origin = FParent->ClientOrigin();
  // The sum is made in 64 bits and then clamped: an origin of 2147483647 plus a Left of 10 stays
  // at 2147483647 instead of overflowing, which would be undefined for a signed int32_t.
  return {ClampToInt32(int64_t{Origin.X} + FLeft), ClampToInt32(int64_t{Origin.Y} + FTop)};
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint Origin = ClientOrigin();
  return {ClampToInt32(int64_t{P.X} + Origin.X), ClampToInt32(int64_t{P.Y} + Origin.Y)};
}

// Undoes ClientToScreen, except where one of the two had to clamp.
TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint Origin = ClientOrigin();
  return {ClampToInt32(int64_t{P.X} - Origin.X), ClampToInt32(int64_t{P.Y} - Origin.Y)};
}

void TControl::BringToFront() {
  if (FParent == nullptr) return;
  FParent->SetChildOrder(this, true);
  Invalidate();
}

void TControl::SendToBack() {
  if (FParent == nullptr) return;
  FParent->SetChildOrder(this, false);
  Invalidate();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  // The message lives in this frame, so its result can be read even when a handler has deleted the
  // control. A caller that goes on using the control afterwards needs its own TComponentRef.
  TMessage Message{Msg, WParam, LParam, 0};
  WindowProc(Message);
  return Message.Result;
}

bool TControl::MouseCapture() const {
  return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value) {
  if (Value)
    SetCaptureControl(this);
  else if (MouseCapture())
    SetCaptureControl(nullptr);
}

void TControl::WndProc(TMessage& Message) {
  // Done before Dispatch, so capture and csClicked already hold when OnMouseDown runs. The other
  // half is in HandleMouseButton, which ends both when the left button is released.
  if (Message.Msg == WM_LBUTTONDOWN) {
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
    if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  }
  Dispatch(Message);
}

void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: HandleMouseButton(Message, mbLeft, true); break;
    case WM_LBUTTONUP: HandleMouseButton(Message, mbLeft, false); break;
    case WM_RBUTTONDOWN: HandleMouseButton(Message, mbRight, true); break;
    case WM_RBUTTONUP: HandleMouseButton(Message, mbRight, false); break;
    case WM_MBUTTONDOWN: HandleMouseButton(Message, mbMiddle, true); break;
    case WM_MBUTTONUP: HandleMouseButton(Message, mbMiddle, false); break;
    case WM_MOUSEMOVE: {
      TWMMouse Mouse(Message);
      if (!FControlStyle.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(Mouse.Keys()), Mouse.XPos(), Mouse.YPos());
      break;
    }
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case CM_MOUSEWHEEL: CMMouseWheel(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case CM_ENABLEDCHANGED: Invalidate(); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); break;
    default: DefaultHandler(Message); break;
  }
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::HandleMouseButton(TMessage& Message, TMouseButton Button, bool Down) {
  TWMMouse Mouse(Message);
  const TShiftState Shift = KeysToShiftState(Mouse.Keys());
  // On a left release the capture goes first, then csClicked, then Click runs, and MouseUp comes
  // last. Clearing the flag before Click keeps a release that arrives from within the handler from
  // clicking again.
  if (!Down && Button == mbLeft) {
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    if (FControlState.Contains(csClicked)) {
      FControlState.Exclude(csClicked);
      const TComponentRef<TControl> Self(this);
      // With the capture held, a release can arrive from outside the control and then does not
      // click. The right and bottom edges are outside: at 80 by 20, a release at (79, 19) clicks
      // and one at (80, 5) does not.
      if (PtInRect(ClientRect(), Mouse.Pos())) Click();
      if (!Self.Alive()) return;  // the click handler deleted the control
    }
  }
  // csNoStdEvents holds back only the mouse down and up steps; the click above has already fired.
  if (FControlStyle.Contains(csNoStdEvents)) return;
  if (Down)
    MouseDown(Button, Shift, Mouse.XPos(), Mouse.YPos());
  else
    MouseUp(Button, Shift, Mouse.XPos(), Mouse.YPos());
}

void TControl::Click() {
  FireEvent(FOnClick, this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(FOnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(FOnMouseMove, this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(FOnMouseUp, this, Button, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  // Starts false, so a handler that leaves it alone lets the wheel go on to the parent in
  // CMMouseWheel.
  bool Handled = false;
  FireEvent(FOnMouseWheel, this, Shift, WheelDelta, MousePos, Handled);
  return Handled;
}

void TControl::WMMouseWheel(TMessage& Message) {
  // The wheel is noticed by its first message, which is also when its scroll lines are read.
  if (!Mouse()->WheelPresent()) {
    Mouse()->SetWheelPresent(true);
    Mouse()->SettingChanged(SPI_GETWHEELSCROLLLINES);
  }
  TCMMouseWheel Wheel(Message);
  // Replaces the raw key flags with a shift state inside the same message. It must come before
  // MouseWheelHandler, because CMMouseWheel reads the state from the WParam passed along.
  Wheel.SetShiftState(KeysToShiftState(Wheel.Keys()));
  const TComponentRef<TControl> Self(this);
  MouseWheelHandler(Message);
  if (Message.Result == 0 && Self.Alive()) DefaultHandler(Message);
}

void TControl::MouseWheelHandler(TMessage& Message) {
  // The wheel first jumps to the top-level dialog scope, whose virtual MouseWheelHandler may
  // choose a receiver. The scope finds itself here, which ends the recursion, and sends
  // CM_MOUSEWHEEL; a control outside any scope sends it to itself. The result goes back in the
  // same Message, where WMMouseWheel reads it.
  TControl* Scope = DialogScopeOf(this, true);
  if (Scope != nullptr && Scope != this)
    Scope->MouseWheelHandler(Message);
  else
    Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

// An unhandled wheel goes on to the parent, also when the wheel handler deleted this control.
void TControl::CMMouseWheel(TMessage& Message) {
  TCMMouseWheel Wheel(Message);
  Message.Result = 0;
  // Taken before the handler runs, since FParent cannot be read from a deleted control.
  const TComponentRef<TWinControl> Parent(FParent);
  if (DoMouseWheel(Wheel.ShiftState(), Wheel.WheelDelta(), Wheel.Pos()))
    Message.Result = 1;
  else if (Parent.Alive())
    Message.Result = Parent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TControl::CMMouseEnter(TMessage&) {
  FireEvent(FOnMouseEnter, this);
}

void TControl::CMMouseLeave(TMessage&) {
  FireEvent(FOnMouseLeave, this);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (FParentFont && FParent != nullptr) AdoptParentFont();
}

// Sent by the parent's ColorChanged. Adopting the colour runs this control's own ColorChanged, so
// the change goes down the tree level by level and stops at a control that has its own colour or
// already shows the new one.
void TControl::CMParentColorChanged(TMessage&) {
  if (FParentColor && FParent != nullptr) AdoptParentColor();
}

// ---- TControlCanvas

TControlCanvas::~TControlCanvas() {
  TControlCanvas::FreeHandle();
}

void TControlCanvas::SetControl(TControl* Value) {
  if (FControl == Value) return;
  // The canvas's own context is clipped to the old control's place, so it must go before the
  // control is exchanged.
  FreeHandle();
  FControl = Value;
}

void TControlCanvas::FreeHandle() {
  // A canvas that only borrowed a paint's context has no FOwnDC and leaves here, so the borrowed
  // context is not deleted.
  if (FOwnDC == nullptr) return;
  // Detached before the deletion, so that the canvas does not keep a handle to a context that is
  // gone.
  if (HandleAllocated()) SetHandle(nullptr);
  DeleteDeviceContext(FOwnDC);
  FOwnDC = nullptr;
}

void TControlCanvas::CreateHandle() {
  // Without a control, a window handle or a surface the method returns and the canvas stays
  // without a handle. Once made, the context is kept in FOwnDC and used again until FreeHandle.
  if (FControl == nullptr) return;
  if (FOwnDC == nullptr) {
    // Outside a paint the canvas draws into the window's back buffer, clipped to the control.
    TRect Area{0, 0, FControl->Width(), FControl->Height()};
    TWinControl* Window = OffsetToTopWindow(FControl, Area);
    if (Window == nullptr || !Window->HandleAllocated()) return;
    WindowSurface* Surface = System().Surface(Window->Handle());
    if (Surface == nullptr) return;
    FOwnDC =
        Surface->ControlContext(Bounds(Area.Left, Area.Top, FControl->Width(), FControl->Height()));
    if (FOwnDC == nullptr) return;
  }
  SetHandle(FOwnDC);
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_PAINT)
    WMPaint(Message);
  else
    TControl::Dispatch(Message);
}

void TGraphicControl::WMPaint(TMessage& Message) {
  TWMPaint Paint(Message);
  if (Paint.DC() == nullptr || ComponentState().Contains(csDestroying)) return;
  // The binding lasts to the end of the method, so the font assignment and Paint both work on the
  // context that came with the message.
  const TCanvasPaintBinding Binding(*FCanvas, Paint.DC(), LifeToken());
  // Set anew at each paint, so a font that Paint changed on the canvas does not carry over to the
  // next one.
  FCanvas->Font()->Assign(Font());
  // The local variable Paint hides the method of the same name, so this-> is required.
  this->Paint();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  Destroying();
  // Ends because each child's destructor calls RemoveControl on this window and so shortens the
  // list. The children go first, while the list and the window handle they use still exist.
  while (!FControls.empty())
    delete FControls.back();
  BeginDestruction();
  TWinControl::DestroyHandle();
}

HWND TWinControl::Handle() {
  if (FHandle == 0) CreateHandle();
  return FHandle;
}

void TWinControl::CreateHandle() {
  if (FHandle == 0) FHandle = System().Windows().RegisterReceiver(this);
}

void TWinControl::ReceiveMessage(TMessage& Message) {
  WindowProc(Message);
}

bool TWinControl::ReceiverShowing() const {
  return IsShowing();
}

bool TWinControl::ReceiverEnabled() const {
  return Enabled();
}

TComponent* TWinControl::ReceiverComponent() {
  return this;
}

void TWinControl::DestroyHandle() {
  if (FHandle == 0) return;
  const HWND Old = FHandle;
  // Cleared before the window is destroyed, so that anything called back meanwhile finds no handle
  // and a second call does nothing.
  FHandle = 0;
  System().Destroy(Old);
}

void TWinControl::InsertControl(TControl* AControl) {
  // The end of the list is the front of the z-order. Duplicates are not checked: SetParent leaves
  // the former parent first and returns early for the same one.
  FControls.push_back(AControl);
}

// Searched from the back, where the destructor takes the children (see RemoveComponent).
void TWinControl::RemoveControl(TControl* AControl) {
  const auto Found = std::find(FControls.rbegin(), FControls.rend(), AControl);
  // A reverse iterator's base() points one element past its own, so it is advanced once before the
  // conversion. With {A, B, C} and C to remove, Found is rbegin(), whose base is the end, and the
  // advanced one's base is C.
  if (Found != FControls.rend()) FControls.erase(std::next(Found).base());
  System().ForgetControl(AControl);
}

void TWinControl::SetChildOrder(TControl* Child, bool Front) {
  // Takes the child out and puts it back at one end; the others keep their order. Bringing A to
  // the front of {A, B, C} gives {B, C, A}. A control that is not in the list changes nothing.
  auto Found = std::find(FControls.begin(), FControls.end(), Child);
  if (Found == FControls.end()) return;
  FControls.erase(Found);
  if (Front)
    FControls.push_back(Child);
  else
    FControls.insert(FControls.begin(), Child);
}

TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled) const {
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* Child = *It;
    // With AllowDisabled false a disabled child is looked through, so an enabled one behind it can
    // be found.
    if (Child->Visible() && (AllowDisabled || Child->Enabled()) && PtInRect(Child->BoundsRect(), P))
      return Child;
  }
  return nullptr;
}

bool TWinControl::Focused() const {
  return FHandle != 0 && GetFocus() == FHandle;
}

bool TWinControl::CanFocus() const {
  // IsShowing does not look at the enabled state, so the whole chain of parents is checked for it
  // here.
  for (const TControl* C = this; C != nullptr; C = C->Parent())
    if (!C->Visible() || !C->Enabled()) return false;
  return IsShowing();
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw Exception(u"Cannot focus a disabled or invisible window");
  System().Targets().SetFocus(Handle());
}

void TWinControl::UpdateUIState(Word CharCode) {
  // The hiding flags are only ever taken out here, so the first Tab or arrow key changes the set
  // and sends the message, and later ones find it unchanged and cost no repaint.
  TUIState Old = FUIState;
  switch (CharCode) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_TAB: FUIState.Exclude(uisHideFocus); break;
    case VK_MENU: FUIState.Exclude(uisHideAccel); break;
    default: break;
  }
  if (!(Old == FUIState)) {
    const TComponentRef<TWinControl> Self(this);
    Perform(WM_UPDATEUISTATE, 0, 0);
    if (Self.Alive()) Invalidate();
  }
}

bool TWinControl::PreviewKey(TKeyStep, TWMKey&) {
  return false;
}

bool TWinControl::DoKeyDown(TWMKey& Message) {
  return DoKeyStep(TKeyStep::Down, Message);
}

bool TWinControl::DoKeyUp(TWMKey& Message) {
  return DoKeyStep(TKeyStep::Up, Message);
}

bool TWinControl::DoKeyPress(TWMKey& Message) {
  return DoKeyStep(TKeyStep::Press, Message);
}

bool TWinControl::DoKeyStep(TKeyStep Step, TWMKey& Message) {
  // Characters go to the top-level scope's preview, key down and up to the nearest one's. A scope
  // does not preview its own keys, since it gets them in its own step just below.
  TWinControl* Scope = DialogScopeOf(this, Step == TKeyStep::Press);
  const TComponentRef<TWinControl> Self(this);
  if (Scope != nullptr && Scope != this && Scope->PreviewKey(Step, Message)) return true;
  if (!Self.Alive()) return true;  // the preview deleted this control: nothing is left to do
  return RunOwnKeyStep(*this, Message, [this, Step](Word& Key, TShiftState Shift) {
    switch (Step) {
      case TKeyStep::Down: KeyDown(Key, Shift); break;
      case TKeyStep::Up: KeyUp(Key, Shift); break;
      case TKeyStep::Press: {
        // KeyPress works on a character of its own; copying it back into Key lets RunOwnKeyStep
        // store a changed or cleared character in the message.
        auto Character = static_cast<Char>(Key);
        KeyPress(Character);
        Key = Character;
        break;
      }
    }
  });
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  FireEvent(FOnKeyDown, this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  FireEvent(FOnKeyUp, this, Key, Shift);
}

void TWinControl::KeyPress(Char& Key) {
  FireEvent(FOnKeyPress, this, Key);
}

void TWinControl::Invalidate() {
  if (FHandle != 0) InvalidateRect(FHandle, nullptr, true);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (size_t I = 0; I < FControls.size(); ++I)
    FControls[I]->Perform(CM_PARENTFONTCHANGED, 0, 0);
}

// A child's handler may delete this control or other children: the list is read anew at every
// step, as the paint does.
void TWinControl::ColorChanged() {
  const TComponentRef<TWinControl> Self(this);
  TControl::ColorChanged();
  for (size_t I = 0; Self.Alive() && I < FControls.size(); ++I)
    FControls[I]->Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TWinControl::WndProc(TMessage& Message) {
  // A mouse message taken by a child ends here, so the window neither captures the mouse nor
  // counts a click of its own for a press on that child.
  if (Message.Msg >= WM_MOUSEMOVE && Message.Msg <= WM_MBUTTONDBLCLK &&
      IsControlMouseMessage(Message))
    return;
  TControl::WndProc(Message);
}

// Hands a mouse message to the child that holds the capture or, failing that, to the
// front-most enabled child under the pointer, in the child's client coordinates.
bool TWinControl::IsControlMouseMessage(TMessage& Message) {
  TWMMouse Mouse(Message);
  TControl* Target = nullptr;
  TControl* Capture = GetCaptureControl();
  // When the capture belongs to a control that is not a direct child, neither branch finds a
  // target and the window handles the message itself.
  if (Capture != nullptr && Capture->Parent() == this)
    Target = Capture;
  else if (Capture == nullptr)
    Target = ControlAtPos(Mouse.Pos(), false);
  // Only children without a window are served; a windowed child is a receiver in its own right.
  if (Target == nullptr || Target->AsWinControl() != nullptr) return false;
  // For a child at (10, 20), a pointer at (15, 22) in this window becomes (5, 2) in the child.
  const TPoint P{ClampToInt32(int64_t{Mouse.XPos()} - Target->Left()),
                 ClampToInt32(int64_t{Mouse.YPos()} - Target->Top())};
  Message.Result = Target->Perform(Message.Msg, Message.WParam, MakeLParam(P.X, P.Y));
  return true;
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case CN_KEYDOWN: CNKeyDown(Message); break;
    case CN_CHAR: CNChar(Message); break;
    case WM_KEYDOWN: WMKeyDown(Message); break;
    case WM_KEYUP: WMKeyUp(Message); break;
    case WM_CHAR: WMChar(Message); break;
    case CM_TAKEFOCUS:
      if (!CanFocus()) break;
      Message.Result = 1;
      SetFocus();  // may delete this window: nothing of it is touched afterwards
      break;
    default: TControl::Dispatch(Message); break;
  }
}

void TWinControl::WMPaint(TMessage& Message) {
  HDC DC = TWMPaint(Message).DC();
  if (DC == nullptr) return;
  // The background goes down first, then the window's own painting, then the children on top of
  // both.
  FillRectColor(DC, GetClipBox(DC), Color());
  const TComponentRef<TWinControl> Self(this);
  PaintWindow(DC);  // OnPaint may delete the window
  if (Self.Alive()) PaintControls(DC);
}

void TWinControl::PaintWindow(HDC) {}

// A child's paint may delete the window, or children: the list is read anew at every step.
void TWinControl::PaintControls(HDC DC) {
  const TComponentRef<TWinControl> Self(this);
  // Goes from back to front, so that children nearer the front cover those behind them.
  for (size_t I = 0; Self.Alive() && I < FControls.size(); ++I) {
    TControl* Child = FControls[I];
    if (!Child->Visible() || Child->AsWinControl() != nullptr) continue;
    HDC ChildDC = CreateChildDeviceContext(DC, Child->BoundsRect());
    if (ChildDC == nullptr) continue;  // outside the part being painted
    const TComponentRef<TControl> Painted(Child);
    try {
      Child->Perform(WM_PAINT, reinterpret_cast<WPARAM>(ChildDC), 0);
    } catch (...) {
      // One child's failure is reported and the rest are still painted, and the context below is
      // deleted either way. The reference is used instead of Child, which the paint may have
      // deleted before it threw.
      ReportHandlerError(Painted.Get());
    }
    DeleteDeviceContext(ChildDC);
  }
}

// The dialog-key step: Tab, the arrows, Enter and Escape go first to the control's
// CM_WANTSPECIALKEY, then, unless it or WM_GETDLGCODE claims them, to the form's CM_DIALOGKEY.
void TWinControl::CNKeyDown(TMessage& Message) {
  TWMKey Key(Message);
  // Preset to consumed for every early return; only a key that reaches the end is set back to 0
  // and goes on to the control.
  Message.Result = 1;
  // Each step may run handlers that delete this control; the key is then consumed.
  const TComponentRef<TWinControl> Self(this);
  UpdateUIState(Key.CharCode());
  if (!Self.Alive()) return;
  LRESULT Mask = 0;
  // The mask is the WM_GETDLGCODE flag with which a control claims this key. Keys not listed keep
  // 0 and skip the dialog step altogether.
  switch (Key.CharCode()) {
    case VK_TAB: Mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: Mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: Mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // For Tab, a nonzero answer here, or DLGC_WANTTAB from WM_GETDLGCODE, leaves the key to the
  // control. Otherwise the top-level scope gets CM_DIALOGKEY, and a nonzero answer from it
  // consumes the key.
  if (Mask != 0 && Perform(CM_WANTSPECIALKEY, Key.CharCode(), 0) == 0) {
    if (!Self.Alive()) return;
    const bool Wanted = (Perform(WM_GETDLGCODE, 0, 0) & Mask) != 0;
    if (!Self.Alive()) return;
    TWinControl* Scope = Wanted ? nullptr : DialogScopeOf(this, true);
    if (Scope != nullptr && Scope->Perform(CM_DIALOGKEY, Key.CharCode(), Key.KeyData()) != 0)
      return;
  }
  Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  TWMKey Key(Message);
  Message.Result = 1;
  const TComponentRef<TWinControl> Self(this);
  const bool WantsChars = (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0;
  if (!Self.Alive()) return;  // deleted by its handler: the character is consumed
  // A control that asks for characters gets them without the scope seeing CM_DIALOGCHAR; for any
  // other the scope may consume the character first.
  if (!WantsChars) {
    TWinControl* Scope = DialogScopeOf(this, true);
    if (Scope != nullptr && Scope->Perform(CM_DIALOGCHAR, Key.CharCode(), Key.KeyData()) != 0)
      return;
  }
  Message.Result = 0;
}

// The key handlers may delete the control: the default handling runs only on a live one.
void TWinControl::WMKeyDown(TMessage& Message) {
  TWMKey Key(Message);
  const TComponentRef<TWinControl> Self(this);
  // The default handling sees the key as the handlers left it, since RunOwnKeyStep writes it back;
  // a key cleared to 0 does not get this far.
  if (!DoKeyDown(Key) && Self.Alive()) DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
  TWMKey Key(Message);
  const TComponentRef<TWinControl> Self(this);
  if (!DoKeyUp(Key) && Self.Alive()) DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
  TWMKey Key(Message);
  const TComponentRef<TWinControl> Self(this);
  if (!DoKeyPress(Key) && Self.Alive()) DefaultHandler(Message);
}

namespace {

// The published properties, as form files store them. A control's place; what else it
// publishes is each class's own.
const bool ControlStreamed = RegisterStreamedClass(
    typeid(TControl),
    {"TControl",
     "",
     nullptr,
     {
         Published::Number<TControl>("Left", &TControl::Left, &TControl::SetLeft, 0),
         Published::Number<TControl>("Top", &TControl::Top, &TControl::SetTop, 0),
         Published::Number<TControl>("Width", &TControl::Width, &TControl::SetWidth, 0),
         Published::Number<TControl>("Height", &TControl::Height, &TControl::SetHeight, 0),
     },
     {},
     {}});

}  // namespace
