/*
 * Draws and drives two windowless controls, a static text and a push button, and registers the
 * text one for form files. Setters and message handlers that affect the look store their state and
 * call Invalidate, leaving the drawing to Paint, which turns that state into text formats or a
 * themed state. Accelerator characters enter through DialogCharToLabels, which walks the control
 * tree until a label passes the focus to the control it names. That link is not owned, so a free
 * notification has to clear it.
 */
#include "platform/StdCtrls.h"

#include "platform/Forms.h"
#include "platform/Gdi.h"
#include "platform/Streaming.h"
#include "platform/Themes.h"

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  SetControlStyle(ControlStyle() + csReplicatable);
  SetBounds(0, 0, 65, 17);
}

void TLabel::SetFocusControl(TControl* Value) {
  if (FFocusControl == Value) return;
  // The old target's notification is dropped before the pointer moves on, so the label stays
  // registered only with the control it names now.
  if (FFocusControl != nullptr) RemoveFreeNotification(FFocusControl);
  FFocusControl = Value;
  if (Value != nullptr) FreeNotification(Value);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Clearing the pointer keeps Dispatch from calling Perform on a deleted control.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TLabel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Invalidate();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition Value) {
  if (FEllipsisPosition == Value) return;
  FEllipsisPosition = Value;
  Invalidate();
}

void TLabel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) Invalidate();
  // The result is whatever CM_TAKEFOCUS returned, so a target that answers 0 lets
  // DialogCharToLabels go on to later labels.
  if (Message.Msg == CM_DIALOGCHAR && FFocusControl != nullptr && Enabled() &&
      IsAccel(TWMKey(Message).CharCode(), Caption())) {
    // The control's focus messages may delete this label: only the message is written after.
    Message.Result = FFocusControl->Perform(CM_TAKEFOCUS, 0, 0);
    return;
  }
  TGraphicControl::Dispatch(Message);
}

bool DialogCharToLabels(TWinControl* Scope, Word CharCode, int32_t KeyData) {
  // Only a label that answers runs any handler, and it ends the search.
  for (int32_t I = 0; Scope != nullptr && I < Scope->ControlCount(); ++I) {
    TControl* Child = Scope->Controls(I);
    // The walk is depth first in child order: for label A, a panel holding label B, then label C,
    // it asks A, B, C.
    if (dynamic_cast<TLabel*>(Child) != nullptr) {
      if (Child->Perform(CM_DIALOGCHAR, CharCode, KeyData) != 0) return true;
    } else if (auto* Windowed = dynamic_cast<TWinControl*>(Child);
               Windowed != nullptr && DialogCharToLabels(Windowed, CharCode, KeyData)) {
      return true;
    }
  }
  return false;
}

void TLabel::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  if (!FTransparent) {
    C->Brush()->SetColor(Color());
    C->FillRect(R);
  }
  // Has to follow the fill: a clear brush draws text without a background, so the second pass of
  // disabled text does not cover the first.
  C->Brush()->SetStyle(bsClear);
  UINT Format = DT_LEFT | DT_EXPANDTABS;
  if (FWordWrap) Format |= DT_WORDBREAK;
  if (FEllipsisPosition == epEndEllipsis) Format |= DT_END_ELLIPSIS;
  TWinControl* Form = DialogScopeOf(this, true);
  // DT_HIDEPREFIX drops only the underline; the '&' itself is still not shown.
  if (Form != nullptr && Form->UIState().Contains(uisHideAccel)) Format |= DT_HIDEPREFIX;
  if (!Enabled()) {
    // Embossed, as disabled text is on the desktop.
    C->Font()->SetColor(clBtnHighlight);
    // The highlight goes first, one pixel right and down, and the shadow colour over it at R:
    // (0,0,65,17) gives (1,1,66,18).
    TRect Shadow = R;
    OffsetRect(Shadow, 1, 1);  // held within range: a label may be INT32_MAX wide
    DrawTextW(C->Handle(), Caption().c_str(), -1, Shadow, Format);
    C->Font()->SetColor(clBtnShadow);
  }
  DrawTextW(C->Handle(), Caption().c_str(), -1, R, Format);
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 75, 23);
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      FHot = true;
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      // FPressed stays set, so a held button draws normal while the pointer is away and pressed
      // again after the next CM_MOUSEENTER.
      FHot = false;
      Invalidate();
      break;
    case CM_TEXTCHANGED: Invalidate(); break;
    default: break;
  }
  TGraphicControl::Dispatch(Message);
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    FPressed = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    // Cleared before the base class handles the release, so code run from there sees Pressed() as
    // false.
    FPressed = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TButton::SetDown(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  Invalidate();
}

void TButton::Paint() {
  // Disabled wins over pressed, and pressed over hot. FDown needs no pointer, while FPressed
  // counts only together with FHot.
  TThemedButton State = tbPushButtonNormal;
  if (!Enabled())
    State = tbPushButtonDisabled;
  else if ((FPressed && FHot) || FDown)
    State = tbPushButtonPressed;
  else if (FHot)
    State = tbPushButtonHot;
  TCanvas* C = Canvas();
  const TRect R = ClientRect();
  ThemeServices()->DrawElement(C->Handle(), ThemeServices()->GetElementDetails(State), R);
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
  TRect TextRect = R;
  // DT_VCENTER takes effect only together with DT_SINGLELINE, so a caption is never wrapped.
  DrawTextW(C->Handle(), Caption().c_str(), -1, TextRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

namespace {

// The published properties, as form files store them. A colour or font that follows the
// parent's is the parent's to store.
const bool LabelStreamed = RegisterStreamedClass(
    typeid(TLabel),
    {"TLabel",
     "TControl",
     Published::Constructor<TLabel>(),
     {
         Published::Text<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption),
         Published::Number<TLabel>("Color", &TLabel::Color, &TLabel::SetColor, clWindow)
             .StoredUnless(&TLabel::ParentColor),
         Published::Boolean<TLabel>("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor,
                                    true),
         Published::Font<TLabel>("Font", &TLabel::Font, TStorage::Default)
             .StoredUnless(&TLabel::ParentFont),
         Published::Boolean<TLabel>("ParentFont", &TLabel::ParentFont, &TLabel::SetParentFont,
                                    true),
         Published::Boolean<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent,
                                    false),
         Published::Boolean<TLabel>("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap, false),
         Published::Component<TLabel, TControl>("FocusControl", &TLabel::FocusControl,
                                                &TLabel::SetFocusControl),
         Published::EventOf<TLabel, TNotifyEvent>("OnClick", &TLabel::SetOnClick),
     },
     {},
     {}});

}  // namespace
