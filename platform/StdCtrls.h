#pragma once
// Standard non-windowed controls: the label and the push button of message boxes.

#include "platform/Controls.h"

// Where a label shortens a text that does not fit it.
enum TEllipsisPosition { epNone, epEndEllipsis };

// Static text; a single '&' underlines the next character, "&&" shows one '&'.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Lines wider than the label break between words, or between characters in a word wider
  // than the label.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // epEndEllipsis: a line too wide for the label, or with WordWrap the last line that fits its
  // height when more follow, ends with an ellipsis.
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition Value);
  // The control this label names: assistive technology reads the label's caption as that
  // control's name, and the accelerator of the caption (Alt and the letter after '&') moves
  // the focus to it. Forgotten when the control is deleted; a windowless control may be named.
  TControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TControl* Value);
  void Dispatch(TMessage& Message) override;

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TControl* FFocusControl = nullptr;  // not owned
  bool FTransparent = false;
  bool FWordWrap = false;
  TEllipsisPosition FEllipsisPosition = epNone;
};

// Offers an accelerator character that the form did not use to the labels in Scope and its
// windowed children: the first enabled label whose caption has it focuses its FocusControl
// (CM_TAKEFOCUS). True when one did.
bool DialogCharToLabels(TWinControl* Scope, Word CharCode, int32_t KeyData);

// A themed push button that clicks on a left release inside it.
class TButton : public TGraphicControl {
 public:
  explicit TButton(TComponent* AOwner);
  void Dispatch(TMessage& Message) override;
  bool Pressed() const { return FPressed; }
  // Drawn pressed whatever the pointer does: a key (Space) holds the button down. Clicks
  // nothing by itself.
  bool Down() const { return FDown; }
  void SetDown(bool Value);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  bool FPressed = false;
  bool FHot = false;
  bool FDown = false;
};
