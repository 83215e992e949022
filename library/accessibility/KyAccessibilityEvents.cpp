/*
 * Turns the differences between two looks at the accessible tree into ATK signals.
 * KyAccessibilityLook walks down from the root; for each object Visit takes a fresh Look, emits
 * what differs from the one kept in LookState, then goes on to the children. An object without an
 * earlier look emits nothing itself: once primed, its parent's children-changed signal announces
 * it. The new looks replace the old ones only after the whole walk, and dead objects are dropped
 * after that, so a signal can still name a removed child. The kept state is one static without a
 * lock, so all looks belong on one thread.
 */
#include "library/accessibility/KyAccessibilityEvents.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/KySkinEdit.h"
#include "library/accessibility/KyAccessibleDescription.h"
#include "library/accessibility/KyAccessibleObject.h"

namespace {

// Offsets count characters, not UTF-16 units, as ATK does. Shown has one mask per character, so
// the same offsets fit a password edit. Start and end both 0 mean no selection.
struct TextLook {
  String Shown;  // masks for a password edit: no event ever carries its text
  int32_t Caret = 0;
  int32_t SelectionStart = 0;
  int32_t SelectionEnd = 0;
};

struct Look {
  std::string Name;
  std::vector<AtkStateType> States;
  std::vector<AtkObject*> Children;  // the registry holds them
  bool HasText = false;
  TextLook Text;
};

// The pointers own nothing, so KyAccessibilityForget has to clear them when the registry's objects
// are released.
struct LookState {
  std::unordered_map<AtkObject*, Look> Last;
  AtkObject* Focused = nullptr;
  bool Primed = false;
};

LookState& State() {
  static LookState Kept;
  return Kept;
}

Look Take(AtkObject* Object) {
  Look Now;
  Now.Name = atk_object_get_name(Object) != nullptr ? atk_object_get_name(Object) : "";
  TControl* Control = KyAccessibleControlOf(Object);
  Now.States = KyAccessibleStates(Control);
  // KyAccessibleStates reports a null control as defunct, which must not be said of the
  // application itself.
  if (KyIsAccessibleRoot(Object)) Now.States.clear();
  const std::vector<TControl*> Children =
      KyIsAccessibleRoot(Object) ? KyAccessibleForms() : KyAccessibleChildren(Control);
  for (TControl* Child : Children)
    Now.Children.push_back(KyAccessibleObjectOf(Child));
  if (const auto* Edit = dynamic_cast<const TKyCustomEdit*>(Control)) {
    Now.HasText = true;
    const String& Text = Edit->Text();
    Now.Text.Shown = KyAccessibleText(Edit);
    Now.Text.Caret = KyCharacterOffset(Text, Edit->Selection().EndPos);
    // A caret without a selection moves the caret only: the selection stays "none".
    if (Edit->SelLength() > 0) {
      Now.Text.SelectionStart = KyCharacterOffset(Text, Edit->SelStart());
      Now.Text.SelectionEnd = KyCharacterOffset(Text, Edit->SelStart() + Edit->SelLength());
    }
  }
  return Now;
}

bool Has(const std::vector<AtkStateType>& States, AtkStateType State) {
  return std::find(States.begin(), States.end(), State) != States.end();
}

void EmitStates(AtkObject* Object, const Look& Before, const Look& Now) {
  for (AtkStateType State : Before.States)
    if (!Has(Now.States, State)) atk_object_notify_state_change(Object, State, FALSE);
  for (AtkStateType State : Now.States)
    if (!Has(Before.States, State)) atk_object_notify_state_change(Object, State, TRUE);
}

// Removals run from the last old index down, so that each index still fits a client that applies
// them one by one: from A, B, C to A, they are 2 (C), then 1 (B). Additions run upwards with their
// final indices for the same reason. Only membership is compared; a changed order alone emits
// nothing.
void EmitChildren(AtkObject* Object, const Look& Before, const Look& Now) {
  for (size_t I = Before.Children.size(); I-- > 0;) {
    AtkObject* Child = Before.Children[I];
    if (std::find(Now.Children.begin(), Now.Children.end(), Child) == Now.Children.end())
      g_signal_emit_by_name(Object, "children-changed::remove", static_cast<gint>(I), Child);
  }
  for (size_t I = 0; I < Now.Children.size(); ++I) {
    AtkObject* Child = Now.Children[I];
    if (std::find(Before.Children.begin(), Before.Children.end(), Child) == Before.Children.end())
      g_signal_emit_by_name(Object, "children-changed::add", static_cast<gint>(I), Child);
  }
}

// One removal and one insertion cover any edit: what lies between the common start and the
// common end was replaced.
void EmitText(AtkObject* Object, const TextLook& Before, const TextLook& Now) {
  if (Before.Shown != Now.Shown) {
    const String& Old = Before.Shown;
    const String& New = Now.Shown;
    size_t Start = 0;
    // From "abcd" to "abXd" Start stops at 2 and both ends at 3: "c" is removed at 2, then "X" is
    // inserted at 2.
    while (Start < Old.size() && Start < New.size() && Old[Start] == New[Start])
      ++Start;
    size_t OldEnd = Old.size();
    size_t NewEnd = New.size();
    // Stopping at Start keeps the common end from overlapping the common start: "aa" to "aaa"
    // gives Start 2, OldEnd 2 and NewEnd 3, one "a" inserted at 2.
    while (OldEnd > Start && NewEnd > Start && Old[OldEnd - 1] == New[NewEnd - 1]) {
      --OldEnd;
      --NewEnd;
    }
    // Never split a surrogate pair.
    if (Start > 0 && KyIsLowSurrogate(Old.size() > Start ? Old[Start] : New[Start])) --Start;
    // Both strings agree before Start, so this offset, counted in the old text, also fits the
    // insertion.
    const auto At = static_cast<gint>(KyCharacterOffset(Old, static_cast<int32_t>(Start)));
    if (OldEnd > Start) {
      const String Removed = Old.substr(Start, OldEnd - Start);
      g_signal_emit_by_name(Object, "text-remove::system", At, KyCharacterCount(Removed),
                            StringToUtf8(Removed).c_str());
    }
    if (NewEnd > Start) {
      const String Inserted = New.substr(Start, NewEnd - Start);
      g_signal_emit_by_name(Object, "text-insert::system", At, KyCharacterCount(Inserted),
                            StringToUtf8(Inserted).c_str());
    }
  }
  if (Before.Caret != Now.Caret)
    g_signal_emit_by_name(Object, "text-caret-moved", static_cast<gint>(Now.Caret));
  if (Before.SelectionStart != Now.SelectionStart || Before.SelectionEnd != Now.SelectionEnd)
    g_signal_emit_by_name(Object, "text-selection-changed");
}

// Emits an object's own changes before those below it. Focused ends up as the last object in walk
// order that has the focused state.
void Visit(AtkObject* Object, std::unordered_map<AtkObject*, Look>& Seen, AtkObject*& Focused) {
  if (Seen.count(Object) != 0) return;
  Look Now = Take(Object);
  if (Has(Now.States, ATK_STATE_FOCUSED)) Focused = Object;
  LookState& Kept = State();
  const auto Before = Kept.Last.find(Object);
  if (Kept.Primed && Before != Kept.Last.end()) {
    if (Before->second.Name != Now.Name) g_object_notify(G_OBJECT(Object), "accessible-name");
    EmitStates(Object, Before->second, Now);
    EmitChildren(Object, Before->second, Now);
    if (Now.HasText && Before->second.HasText) EmitText(Object, Before->second.Text, Now.Text);
  }
  const std::vector<AtkObject*> Children = Now.Children;
  // Stored before the descent, so that the check at the top also ends a cycle; the children were
  // copied because Now is moved away here.
  Seen.emplace(Object, std::move(Now));
  for (AtkObject* Child : Children)
    Visit(Child, Seen, Focused);
}

}  // namespace

void KyAccessibilityLook() {
  LookState& Kept = State();
  std::unordered_map<AtkObject*, Look> Seen;
  AtkObject* Focused = nullptr;
  Visit(KyAccessibleRootObject(), Seen, Focused);
  if (Kept.Primed && Focused != nullptr && Focused != Kept.Focused) {
    // Deprecated in ATK's headers, but the bridge still sends the bus's focus event from its
    // focus tracker, and clients such as screen readers follow that event.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    atk_focus_tracker_notify(Focused);
#pragma GCC diagnostic pop
  }
  // Null is kept too, so that a control which loses the focus and later regains it is announced
  // again.
  Kept.Focused = Focused;
  Kept.Last = std::move(Seen);
  Kept.Primed = true;
  // After the events, so that a removed child was announced while its object still existed.
  KyDropDeadAccessibleObjects();
  // A look must not outlive its control, or it could be compared with something unrelated later.
  // The root is exempt, as it is not judged by a control.
  for (auto It = Kept.Last.begin(); It != Kept.Last.end();) {
    if (!KyIsAccessibleRoot(It->first) && KyAccessibleControlOf(It->first) == nullptr)
      It = Kept.Last.erase(It);
    else
      ++It;
  }
}

// The next look finds nothing primed and only records again.
void KyAccessibilityForget() {
  State() = LookState();
}
