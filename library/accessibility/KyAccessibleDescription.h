#pragma once
// What assistive technology is told about a control, worked out from the control itself: its
// role, its name, its states, its children in the order Tab visits them, and its text as a
// screen reader may hear it. Pure rules over the controls, with no bus and no ATK objects, so
// that they are tested directly.

#include <atk/atk.h>

#include <vector>

#include "platform/Controls.h"

class TKyCustomEdit;

// What a control says about itself. A program's own control that needs more than the rules
// below give it derives from TKyAccessible as well and corrects the description it is handed.
struct TKyAccessibleInfo {
  AtkRole Role = ATK_ROLE_UNKNOWN;
  String Name;
  bool Clickable = false;  // offers the "click" action
};

class TKyAccessible {
 public:
  virtual ~TKyAccessible() = default;
  // Info holds what the rules found; change what is wrong for this control. Main thread; must
  // not run a program's events.
  virtual void DescribeAccessible(TKyAccessibleInfo& Info) const = 0;
};

// The caption as read aloud: "&&" is one '&', a single '&' (the accelerator's mark) is dropped.
String KyAccessibleCaption(const String& Caption);

TKyAccessibleInfo KyDescribeAccessible(const TControl* Control);
// The label whose FocusControl is Control, in the same form; null when none names it.
TControl* KyLabelOf(const TControl* Control);
// The states of Control; DEFUNCT alone for null.
std::vector<AtkStateType> KyAccessibleStates(const TControl* Control);
// The children of a windowed control: its controls in their order, except that those attached
// to an engine hosted by it stand together, in the engine's order, where the first of them is.
std::vector<TControl*> KyAccessibleChildren(const TControl* Control);
// The forms a client sees: those that are showing.
std::vector<TControl*> KyAccessibleForms();

// The edit's text as a client may read it: a password edit's is one mask per character.
String KyAccessibleText(const TKyCustomEdit* Edit);
// Offsets: ATK counts characters, the edit UTF-16 code units.
int32_t KyCharacterOffset(const String& Text, int32_t Unit);
int32_t KyUnitOffset(const String& Text, int32_t Character);
int32_t KyCharacterCount(const String& Text);
