/*
 * Top-level forms built on the control tree. A form stores its own bounds, caption and visibility,
 * and passes changes on to the desktop window once a handle exists; CreateHandle hands over what
 * was set before. Messages enter through Dispatch, which handles closing, dialog keys, caption and
 * visibility and leaves the rest to TWinControl. Close and ShowModal meet in FModal and
 * FModalResult: one writes the result, the nested loop reads it. Handlers may delete the form, so
 * Close, ShowModal and CMDialogKey check a TComponentRef before going on.
 */
#include "platform/Forms.h"

#include <algorithm>

#include "platform/StdCtrls.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"
#include "platform/detail/WindowSystem.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

}  // namespace

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetControlStyle(ControlStyle() + csAcceptsControls);
  TControl::SetBounds(0, 0, 320, 240);
  Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  std::erase(Screen->FForms, this);
  // ShowModal skips its own PopModal once the form is gone, so a form deleted while modal must end
  // its modal state here, while its handle can still be read.
  if (FModal) System().Targets().PopModal(Handle());
  // Deleting from the end relies on each child leaving the list as it is destroyed; the loop would
  // not end otherwise.
  while (ControlCount() > 0)
    delete Controls(ControlCount() - 1);
  FCanvas.reset();
}

TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
  return dynamic_cast<TCustomForm*>(DialogScopeOf(Control, TopForm));
}

bool TCustomForm::PreviewKey(TKeyStep Step, TWMKey& Message) {
  if (!KeyPreview()) return false;
  switch (Step) {
    case TKeyStep::Down: return DoKeyDown(Message);
    case TKeyStep::Up: return DoKeyUp(Message);
    case TKeyStep::Press: return DoKeyPress(Message);
  }
  return false;
}

void TCustomForm::Loaded() {
  AfterConstruction();
}

void TCustomForm::AfterConstruction() {
  FireEvent(FOnCreate, this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  FBorderStyle = Value;
}

bool TCustomForm::Active() const {
  TWinControl* Focused = FindControl(GetFocus());
  return Focused != nullptr && GetParentForm(Focused, true) == this;
}

void TCustomForm::CreateHandle() {
  if (HandleAllocated()) return;
  // The base class comes first: CreateNative needs the handle it makes.
  TWinControl::CreateHandle();
  NativeWindowParams Params;
  Params.Title = StringToUtf8(Caption());
  Params.ClientWidth = Width();
  Params.ClientHeight = Height();
  Params.Left = Left();
  Params.Top = Top();
  Params.Centered = FPosition == poDesktopCenter || FPosition == poScreenCenter ||
                    FPosition == poMainFormCenter || FPosition == poOwnerFormCenter;
  Params.Resizable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  Params.Dialog = FBorderStyle == bsDialog;
  System().CreateNative(Handle(), Params);
}

void TCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Both comparisons must come before TControl::SetBounds overwrites the old values. Going from
  // (10, 10, 320, 240) to (20, 10, 320, 240) sets only Moved, so the client size is not sent
  // again.
  const bool Resized = AWidth != Width() || AHeight != Height();
  const bool Moved = ALeft != Left() || ATop != Top();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!HandleAllocated()) return;
  if (Resized) System().SetClientSize(Handle(), AWidth, AHeight);
  if (Moved) System().MoveNative(Handle(), {ALeft, ATop});
}

TPoint TCustomForm::ClientOrigin() const {
  if (!HandleAllocated()) return {Left(), Top()};
  return System().ClientOrigin(const_cast<TCustomForm*>(this)->Handle());
}

bool TCustomForm::IsShowing() const {
  return Visible() && HandleAllocated();
}

void TCustomForm::Show() {
  SetVisible(true);
  // SetFocus throws when CanFocus is false, so a disabled form is shown without the focus.
  if (HandleAllocated() && CanFocus()) SetFocus();
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw Exception(u"Cannot focus a disabled or invisible window");
  System().Activate(Handle());
  TWinControl* Target =
      FActiveControl != nullptr && FActiveControl->CanFocus() ? FActiveControl : this;
  System().Targets().SetFocus(Target->Handle());
}

void TCustomForm::Close() {
  TCloseAction Action = caHide;
  // Self is taken before OnClose runs, because the handler may delete the form; Alive must be
  // asked before any member is read again.
  const TComponentRef<TCustomForm> Self(this);
  FireEvent(FOnClose, this, Action);
  if (Action == caNone || !Self.Alive()) return;
  if (FModal) {
    // A modal form is not hidden here: the result ends the loop and ShowModal does the hiding. A
    // handler that set mrOk keeps it, and an unset result becomes mrCancel (2).
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  if (Application->MainForm() == this) Application->Terminate();
  Hide();
}

// A handler inside the nested loop may delete the form (its destructor ends its modal state):
// the loop then ends with mrCancel and only the previous focus is restored.
TModalResult TCustomForm::ShowModal() {
  // Read before Show, which moves the focus to this form.
  const HWND PreviousFocus = GetFocus();
  const TComponentRef<TCustomForm> Self(this);
  FModal = true;
  // A result left from an earlier run would end the loop before its first message.
  FModalResult = mrNone;
  // The forms behind take no input from now on, so a press one of their controls captured the
  // mouse for never gets its release: the capture ends here rather than steal the next press.
  SetCaptureControl(nullptr);
  Show();
  System().Targets().PushModal(Handle());
  while (Self.Alive() && FModalResult == mrNone && !Application->Terminated()) {
    Application->HandleMessage();
    // A form hidden by other means than Close would leave the loop waiting behind an invisible
    // window, so hiding counts as cancelling.
    if (Self.Alive() && !Visible() && FModalResult == mrNone) FModalResult = mrCancel;
  }
  TModalResult Result = mrCancel;
  if (Self.Alive()) {
    System().Targets().PopModal(Handle());
    FModal = false;
    Hide();
    // After Terminate the result may still be mrNone, and the caller then gets 0 rather than
    // mrCancel.
    Result = FModalResult;
  }
  // This follows Hide, which can clear the focus. The earlier window may be gone by now, or its
  // control hidden or disabled, and then the focus is left alone.
  if (PreviousFocus != 0 && IsWindow(PreviousFocus)) {
    if (TWinControl* Previous = FindControl(PreviousFocus);
        Previous != nullptr && Previous->CanFocus()) {
      System().Activate(PreviousFocus);
      System().Targets().SetFocus(PreviousFocus);
    }
  }
  return Result;
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE: Close(); break;
    case CM_DIALOGKEY: CMDialogKey(Message); break;
    case CM_ACCELCHAR:
      Message.Result =
          DialogCharToLabels(this, TWMKey(Message).CharCode(), static_cast<int32_t>(Message.LParam))
              ? 1
              : 0;
      break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); break;
    default: TWinControl::Dispatch(Message); break;
  }
}

// Tab and the arrows move the focus among the form's windowed children, when it has any that
// can take it; Enter and Escape are offered to the children (default and cancel buttons).
void TCustomForm::CMDialogKey(TMessage& Message) {
  const Word Key = TWMKey(Message).CharCode();
  if (Key == VK_TAB || (Key >= VK_LEFT && Key <= VK_DOWN)) {
    std::vector<TWinControl*> Candidates;
    for (int32_t I = 0; I < ControlCount(); ++I)
      if (auto* Child = dynamic_cast<TWinControl*>(Controls(I));
          Child != nullptr && Child->CanFocus())
        Candidates.push_back(Child);
    if (Candidates.empty()) return;
    const bool Forward =
        !(Key == VK_LEFT || Key == VK_UP || (Key == VK_TAB && GetKeyState(VK_SHIFT) < 0));
    auto Current = std::find(Candidates.begin(), Candidates.end(), FActiveControl);
    size_t Index =
        Current == Candidates.end() ? 0 : static_cast<size_t>(Current - Candidates.begin());
    // With no current candidate either direction starts at the first. Otherwise the index wraps:
    // of three candidates, backwards from 0 gives (0 + 3 - 1) % 3 = 2. The size is added before
    // the subtraction because size_t cannot go below zero.
    if (Current != Candidates.end())
      Index = Forward ? (Index + 1) % Candidates.size()
                      : (Index + Candidates.size() - 1) % Candidates.size();
    FActiveControl = Candidates[Index];
    FActiveControl->SetFocus();
    Message.Result = 1;
    return;
  }
  const TComponentRef<TCustomForm> Self(this);  // a child's handler may delete the form
  // The first child to set a nonzero result ends the search. The result is stored in Message, not
  // in the form, so the assignment holds even when the child's handler deleted the form.
  for (int32_t I = 0; Self.Alive() && I < ControlCount() && Message.Result == 0; ++I)
    Message.Result = Controls(I)->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam);
}

void TCustomForm::CMTextChanged(TMessage&) {
  if (HandleAllocated()) System().SetTitle(Handle(), StringToUtf8(Caption()));
}

void TCustomForm::CMVisibleChanged(TMessage&) {
  if (Visible()) {
    System().ShowNative(Handle(), true);
    Invalidate();
  } else if (HandleAllocated()) {
    System().ShowNative(Handle(), false);
    // A hidden form must not go on receiving keys, so the focus is cleared when it lies anywhere
    // inside it.
    if (Active()) System().Targets().SetFocus(0);
  }
}

void TCustomForm::PaintWindow(HDC DC) {
  if (!FOnPaint) return;
  const TCanvasPaintBinding Binding(*FCanvas, DC, LifeToken());
  // Font and brush colour are set anew for each paint, so a handler's changes to them do not carry
  // over; setting the colour also makes the brush solid again.
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->SetColor(Color());
  FireEvent(FOnPaint, this);
}

namespace {

// The published properties, as form files store them.
const bool FormStreamed = RegisterStreamedClass(
    typeid(TForm),
    {"TForm",
     "",
     Published::Constructor<TForm>(),
     {
         Published::Number<TForm>("Left", &TForm::Left, &TForm::SetLeft, 0),
         Published::Number<TForm>("Top", &TForm::Top, &TForm::SetTop, 0),
         Published::Enumeration<TForm>(
             "BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle,
             {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
             bsSizeable),
         Published::Text<TForm>("Caption", &TForm::Caption, &TForm::SetCaption),
         Published::Number<TForm>("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth, 0),
         Published::Number<TForm>("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight, 0),
         Published::Number<TForm>("Color", &TForm::Color, &TForm::SetColor, clBtnFace),
         Published::Boolean<TForm>("DoubleBuffered", &TForm::DoubleBuffered,
                                   &TForm::SetDoubleBuffered, false),
         Published::Font<TForm>("Font", &TForm::Font, TStorage::Default),
         Published::Enumeration<TForm>(
             "Position", &TForm::Position, &TForm::SetPosition,
             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
              "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
             poDesigned),
         Published::Number<TForm>("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch,
                                  96),
         Published::Number<TForm>("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight, 13),
         Published::EventOf<TForm, TNotifyEvent>("OnCreate", &TForm::SetOnCreate),
         Published::EventOf<TForm, TMouseEvent>("OnMouseDown", &TForm::SetOnMouseDown),
     },
     {},
     {}});

}  // namespace
