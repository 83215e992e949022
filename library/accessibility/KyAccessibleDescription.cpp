/*
 * Answers what a client may read of a control: role and name, states, children and text. The
 * functions keep nothing between calls and read the live controls each time, which lets
 * KyAccessibilityLook find changes by asking again. Kinds are told apart by dynamic_cast chains in
 * which the first match wins, so the order of the tests matters. The text helpers convert between
 * UTF-16 units, in which the edits count, and the characters that ATK counts.
 */
#include "library/accessibility/KyAccessibleDescription.h"

#include <algorithm>

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace {

// A surrogate without its partner is no pair, and so counts as one character in the helpers below.
bool IsSurrogatePairAt(const String& Text, size_t I) {
  return I + 1 < Text.size() && KyIsHighSurrogate(Text[I]) && KyIsLowSurrogate(Text[I + 1]);
}

const TCustomForm* FormOf(const TControl* Control) {
  while (Control != nullptr && dynamic_cast<const TCustomForm*>(Control) == nullptr)
    Control = Control->Parent();
  return static_cast<const TCustomForm*>(Control);
}

// Searches depth first in child order, so the first label that points at Named wins. Named must
// not be null, or a label without a focus control would match; KyLabelOf returns before that can
// happen.
const TLabel* FindLabelIn(const TWinControl* Window, const TControl* Named) {
  for (int32_t I = 0; I < Window->ControlCount(); ++I) {
    const TControl* Child = Window->Controls(I);
    if (const auto* Label = dynamic_cast<const TLabel*>(Child)) {
      if (Label->FocusControl() == Named) return Label;
    } else if (const auto* Inner = dynamic_cast<const TWinControl*>(Child)) {
      if (const TLabel* Found = FindLabelIn(Inner, Named)) return Found;
    }
  }
  return nullptr;
}

}  // namespace

// "&Open" becomes "Open" and "A && B" becomes "A & B"; a single '&' at the very end is dropped.
String KyAccessibleCaption(const String& Caption) {
  String Spoken;
  Spoken.reserve(Caption.size());
  for (size_t I = 0; I < Caption.size(); ++I) {
    if (Caption[I] != u'&') {
      Spoken.push_back(Caption[I]);
    } else if (I + 1 < Caption.size()) {
      Spoken.push_back(Caption[++I]);  // the marked character, or the second '&' of "&&"
    }
  }
  return Spoken;
}

// Looks through the whole form, because the label may sit in another panel than its control. A
// form itself, or a control outside any form, has no label.
TControl* KyLabelOf(const TControl* Control) {
  const TCustomForm* Form = FormOf(Control);
  if (Form == nullptr || Control == Form) return nullptr;
  return const_cast<TLabel*>(FindLabelIn(Form, Control));
}

// Forms are tested before TWinControl, which they also are, or they would be described as panels.
// A null control, or one that matches no kind, keeps the defaults of TKyAccessibleInfo.
TKyAccessibleInfo KyDescribeAccessible(const TControl* Control) {
  TKyAccessibleInfo Info;
  if (Control == nullptr) return Info;
  if (dynamic_cast<const TMessageForm*>(Control) != nullptr) {
    Info.Role = ATK_ROLE_ALERT;
    // Titles are taken as they stand: KyAccessibleCaption would turn "R&D" into "RD".
    Info.Name = Control->Caption();
  } else if (dynamic_cast<const TCustomForm*>(Control) != nullptr) {
    Info.Role = ATK_ROLE_FRAME;
    Info.Name = Control->Caption();
  } else if (const auto* Edit = dynamic_cast<const TKyCustomEdit*>(Control)) {
    Info.Role = Edit->PassWordChar() != 0 ? ATK_ROLE_PASSWORD_TEXT : ATK_ROLE_ENTRY;
    // The name comes from the label alone; without one it stays as it was, and the typed text is
    // never used as a name.
    if (const TControl* Label = KyLabelOf(Control))
      Info.Name = KyAccessibleCaption(Label->Caption());
  } else if (dynamic_cast<const TKySkinControl*>(Control) != nullptr ||
             dynamic_cast<const TButton*>(Control) != nullptr) {
    // The plain windowless control clicks on its accelerator and space as a button does.
    Info.Role = ATK_ROLE_PUSH_BUTTON;
    Info.Name = KyAccessibleCaption(Control->Caption());
    Info.Clickable = true;
  } else if (dynamic_cast<const TLabel*>(Control) != nullptr) {
    Info.Role = ATK_ROLE_LABEL;
    Info.Name = KyAccessibleCaption(Control->Caption());
  } else if (dynamic_cast<const TWinControl*>(Control) != nullptr) {
    Info.Role = ATK_ROLE_PANEL;
    Info.Name = KyAccessibleCaption(Control->Caption());
  }
  // Runs last, on the filled Info, so that a control's own description can override what was
  // chosen above.
  if (const auto* Own = dynamic_cast<const TKyAccessible*>(Control)) Own->DescribeAccessible(Info);
  return Info;
}

// Each state is added at most once, which EmitStates relies on: it would announce a duplicate
// twice.
std::vector<AtkStateType> KyAccessibleStates(const TControl* Control) {
  if (Control == nullptr) return {ATK_STATE_DEFUNCT};
  std::vector<AtkStateType> States;
  if (Control->Enabled()) {
    States.push_back(ATK_STATE_ENABLED);
    States.push_back(ATK_STATE_SENSITIVE);
  }
  if (Control->Visible()) States.push_back(ATK_STATE_VISIBLE);
  if (Control->IsShowing()) States.push_back(ATK_STATE_SHOWING);
  if (const auto* Form = dynamic_cast<const TCustomForm*>(Control)) {
    States.push_back(ATK_STATE_FOCUSABLE);
    // A form is reported as active, not focused, so Visit takes the focus from a control inside
    // it.
    if (Form->Focused()) States.push_back(ATK_STATE_ACTIVE);
    if (dynamic_cast<const TMessageForm*>(Control) != nullptr) States.push_back(ATK_STATE_MODAL);
  } else if (const auto* Skin = dynamic_cast<const TKySkinControl*>(Control)) {
    if (Skin->ControlEngine() != nullptr && Skin->ControlEngine()->HasControl(Skin))
      States.push_back(ATK_STATE_FOCUSABLE);
    if (Skin->Focused()) States.push_back(ATK_STATE_FOCUSED);
  } else if (const auto* Window = dynamic_cast<const TWinControl*>(Control)) {
    if (Window->CanFocus()) States.push_back(ATK_STATE_FOCUSABLE);
    if (Window->Focused()) States.push_back(ATK_STATE_FOCUSED);
  }
  if (const auto* Edit = dynamic_cast<const TKyCustomEdit*>(Control)) {
    if (!Edit->ReadOnly()) States.push_back(ATK_STATE_EDITABLE);
    States.push_back(ATK_STATE_SINGLE_LINE);
    States.push_back(ATK_STATE_SELECTABLE_TEXT);
  }
  if (const auto* Button = dynamic_cast<const TKySkinButton*>(Control)) {
    if (Button->Pressed()) States.push_back(ATK_STATE_PRESSED);
  } else if (const auto* Themed = dynamic_cast<const TButton*>(Control)) {
    if (Themed->Pressed() || Themed->Down()) States.push_back(ATK_STATE_PRESSED);
  }
  return States;
}

// Lists children in the window's order, except that controls attached to an engine of this window
// come as one group, in the engine's order, where the first of them stands. With controls A, s1,
// B, s2 and an engine holding s2, s1, the result is A, s2, s1, B.
std::vector<TControl*> KyAccessibleChildren(const TControl* Control) {
  std::vector<TControl*> Children;
  const auto* Window = dynamic_cast<const TWinControl*>(Control);
  if (Window == nullptr) return Children;
  std::vector<const TKyControlEngine*> Engines;
  for (int32_t I = 0; I < Window->ControlCount(); ++I) {
    TControl* Child = Window->Controls(I);
    const auto* Skin = dynamic_cast<const TKySkinControl*>(Child);
    const TKyControlEngine* Engine = Skin != nullptr ? Skin->ControlEngine() : nullptr;
    // A control whose engine serves another window, or does not hold it, is listed in its own
    // place; otherwise the group below would miss it.
    if (Engine == nullptr || Engine->TagretControl() != Window || !Engine->HasControl(Skin)) {
      Children.push_back(Child);
      continue;
    }
    // The whole group was added at its first member; without this check it would be added again
    // for each further one.
    if (std::find(Engines.begin(), Engines.end(), Engine) != Engines.end()) continue;
    Engines.push_back(Engine);
    for (TKySkinControl* Attached : Engine->Controls())
      if (Attached->Parent() == Window) Children.push_back(Attached);
  }
  return Children;
}

// Hidden forms are left out, so showing or hiding a form reaches clients as a child added to or
// removed from the root.
std::vector<TControl*> KyAccessibleForms() {
  std::vector<TControl*> Forms;
  for (int32_t I = 0; I < Screen->FormCount(); ++I)
    if (Screen->Forms(I)->IsShowing()) Forms.push_back(Screen->Forms(I));
  return Forms;
}

String KyAccessibleText(const TKyCustomEdit* Edit) {
  const String& Text = Edit->Text();
  const Char Mask = Edit->PassWordChar();
  if (Mask == 0) return Text;
  // One mask per character, not per unit: "a", a surrogate pair and "b" are 4 units but give 3
  // masks.
  return String(static_cast<size_t>(KyCharacterCount(Text)), Mask);
}

// Unit is clamped to the text. A unit inside a surrogate pair counts the whole pair: in "a", pair,
// "b" both 2 and 3 give 2, and 4 gives 3.
int32_t KyCharacterOffset(const String& Text, int32_t Unit) {
  int32_t Characters = 0;
  const size_t End = std::min(Text.size(), static_cast<size_t>(std::max(Unit, 0)));
  for (size_t I = 0; I < End; ++I, ++Characters)
    if (IsSurrogatePairAt(Text, I)) ++I;
  return Characters;
}

// The way back from KyCharacterOffset: in "a", pair, "b" character 2 is unit 3. A negative offset
// gives 0, one past the end gives the text's size.
int32_t KyUnitOffset(const String& Text, int32_t Character) {
  size_t I = 0;
  for (int32_t Counted = 0; Counted < Character && I < Text.size(); ++Counted)
    I += IsSurrogatePairAt(Text, I) ? 2 : 1;
  return static_cast<int32_t>(I);
}

int32_t KyCharacterCount(const String& Text) {
  return KyCharacterOffset(Text, static_cast<int32_t>(Text.size()));
}
