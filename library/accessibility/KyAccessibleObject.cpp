/*
 * Presents the program's controls to assistive technology as ATK objects, answering each query
 * from the live control at the moment it is asked. The GObject types are registered by hand: a
 * base type whose class table points at the functions here, and two derived types that add the
 * action or the text interface. A registry owns one reference to each object, while an object only
 * holds a TComponentRef back to its control, which turns null when the control goes. Requests to
 * click, focus or select are queued with their own reference to the target and run later, one per
 * message posted to a private window.
 */
#include "library/accessibility/KyAccessibleObject.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "library/accessibility/KyAccessibleDescription.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WinApi.h"

// GObject's type macros expand to C casts.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace {

// GObject's C inheritance needs the parent struct first, so that a pointer to the object is also a
// pointer to its AtkObject part. Control is a pointer because GObject hands out zeroed memory
// without running C++ constructors: MakeObject fills it and Finalize deletes it.
struct KyAccessible {
  AtkObject Parent;
  TComponentRef<TControl>* Control;  // null for the root
};
struct KyAccessibleClass {
  AtkObjectClass Parent;
};

GType KyAccessibleType();
GType KyClickableType();
GType KyTextType();

KyAccessible* Self(gpointer Object) {
  return reinterpret_cast<KyAccessible*>(Object);
}

// Null has two causes: the object is the root, or the control's destruction has begun. Functions
// that must tell these apart test KyIsAccessibleRoot first.
TControl* ControlOf(gpointer Object) {
  const KyAccessible* Accessible = Self(Object);
  return Accessible->Control != nullptr ? Accessible->Control->Get() : nullptr;
}

std::string Utf8(const String& Text) {
  return StringToUtf8(Text);
}

// ---- Registry and queued requests

std::unordered_map<const TControl*, AtkObject*>& Registry() {
  // The key is only compared, never read through, since the control it points to may be gone. Each
  // value carries the reference that g_object_new gave.
  static std::unordered_map<const TControl*, AtkObject*> Objects;
  return Objects;
}

AtkObject* RootObject = nullptr;

// Objects pushed out of the registry by a new control at the same address. The registry's
// reference moves here with them and is dropped at the next clean-up.
std::vector<AtkObject*>& Graveyard() {
  static std::vector<AtkObject*> Dead;
  return Dead;
}

// The notice goes out before the unref, because that reference may be the last one and dropping it
// would free the object.
void Bury(AtkObject* Object) {
  atk_object_notify_state_change(Object, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(Object);
}

// Window is 0 until the first request and again after KyReleaseAccessibleObjects. Waiting holds
// the oldest request first.
struct RequestQueue {
  HWND Window = 0;
  std::deque<std::function<void()>> Waiting;
};
RequestQueue& Requests() {
  static RequestQueue Queue;
  return Queue;
}

void RunRequests() {
  // One request per message: each may run a modal loop, which must see the rest still queued.
  RequestQueue& Queue = Requests();
  if (Queue.Waiting.empty()) return;
  // The request leaves the queue before it runs. If it stayed at the front, a modal loop inside it
  // would deliver the next message and start the same request again.
  std::function<void()> Request = std::move(Queue.Waiting.front());
  Queue.Waiting.pop_front();
  Request();
}

// ---- AtkObject

std::vector<TControl*> ChildrenOf(AtkObject* Object) {
  // The list is built afresh on each call, so an index a client got earlier holds only while the
  // tree stays as it was.
  if (KyIsAccessibleRoot(Object)) return KyAccessibleForms();
  return KyAccessibleChildren(ControlOf(Object));
}

const gchar* GetName(AtkObject* Object) {
  if (KyIsAccessibleRoot(Object)) {
    static std::string Title;
    Title = Utf8(Application->Title());
    return Title.c_str();
  }
  // The string must outlive the call: it is kept per object, as ATK's own name field is.
  const std::string Name = Utf8(KyDescribeAccessible(ControlOf(Object)).Name);
  // Freeing the previous string here means that a returned name is valid until the next call for
  // the same object.
  g_free(Object->name);
  Object->name = g_strdup(Name.c_str());
  return Object->name;
}

AtkRole GetRole(AtkObject* Object) {
  if (KyIsAccessibleRoot(Object)) return ATK_ROLE_APPLICATION;
  TControl* Control = ControlOf(Object);
  return Control != nullptr ? KyDescribeAccessible(Control).Role : ATK_ROLE_INVALID;
}

// The pointer is borrowed, unlike the one from RefChild: the registry or RootObject keeps the
// reference. A control without a parent hangs directly under the root.
AtkObject* GetParent(AtkObject* Object) {
  if (KyIsAccessibleRoot(Object)) return nullptr;
  TControl* Control = ControlOf(Object);
  if (Control == nullptr) return nullptr;
  if (Control->Parent() == nullptr) return KyAccessibleRootObject();
  return KyAccessibleObjectOf(Control->Parent());
}

gint GetNChildren(AtkObject* Object) {
  return static_cast<gint>(ChildrenOf(Object).size());
}

AtkObject* RefChild(AtkObject* Object, gint Index) {
  const std::vector<TControl*> Children = ChildrenOf(Object);
  if (Index < 0 || static_cast<size_t>(Index) >= Children.size()) return nullptr;
  // The caller of ref_child releases what it gets, so it needs a reference of its own; otherwise
  // it would give away the registry's.
  return static_cast<AtkObject*>(g_object_ref(KyAccessibleObjectOf(Children[Index])));
}

gint GetIndexInParent(AtkObject* Object) {
  TControl* Control = ControlOf(Object);
  if (Control == nullptr) return -1;
  // These are the lists ChildrenOf gives for the parent, so the position found is the index at
  // which RefChild returns this object. A form that is not showing is in no list and yields -1.
  const std::vector<TControl*> Siblings =
      Control->Parent() == nullptr ? KyAccessibleForms() : KyAccessibleChildren(Control->Parent());
  for (size_t I = 0; I < Siblings.size(); ++I)
    if (Siblings[I] == Control) return static_cast<gint>(I);
  return -1;
}

AtkStateSet* RefStateSet(AtkObject* Object) {
  AtkStateSet* Set = atk_state_set_new();
  // The root has no control, so without this test it would be described as a deleted one and
  // reported defunct.
  if (KyIsAccessibleRoot(Object)) return Set;
  for (AtkStateType State : KyAccessibleStates(ControlOf(Object)))
    atk_state_set_add_state(Set, State);
  return Set;
}

AtkRelationSet* RefRelationSet(AtkObject* Object) {
  AtkRelationSet* Set = atk_relation_set_new();
  TControl* Control = ControlOf(Object);
  if (Control == nullptr) return Set;
  AtkObject* Target = nullptr;
  AtkRelationType Type = ATK_RELATION_NULL;
  // The relation is offered from both ends: the label points to the control it names, and that
  // control points back. A label without a FocusControl gets an empty set.
  if (const auto* Label = dynamic_cast<const TLabel*>(Control)) {
    if (Label->FocusControl() != nullptr) {
      Target = KyAccessibleObjectOf(Label->FocusControl());
      Type = ATK_RELATION_LABEL_FOR;
    }
  } else if (TControl* Label = KyLabelOf(Control)) {
    Target = KyAccessibleObjectOf(Label);
    Type = ATK_RELATION_LABELLED_BY;
  }
  if (Target != nullptr) {
    AtkRelation* Relation = atk_relation_new(&Target, 1, Type);
    atk_relation_set_add(Set, Relation);
    // The set took its own reference when the relation was added, so the creator's is given up
    // here.
    g_object_unref(Relation);
  }
  return Set;
}

// The two derived types inherit this function. Chaining up through the object's own parent class
// would enter it again for them, so AtkObject's class is fetched by its type instead.
void Finalize(GObject* Object) {
  delete Self(Object)->Control;
  Self(Object)->Control = nullptr;
  // AtkObject's own finalize, whichever of the three types Object is.
  G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(Object);
}

// Runs for the base type only. The derived types get these entries because GObject copies the
// parent's class struct into theirs.
void ClassInit(gpointer Class, gpointer) {
  auto* ObjectClass = static_cast<AtkObjectClass*>(Class);
  ObjectClass->get_name = GetName;
  ObjectClass->get_role = GetRole;
  ObjectClass->get_parent = GetParent;
  ObjectClass->get_n_children = GetNChildren;
  ObjectClass->ref_child = RefChild;
  ObjectClass->get_index_in_parent = GetIndexInParent;
  ObjectClass->ref_state_set = RefStateSet;
  ObjectClass->ref_relation_set = RefRelationSet;
  G_OBJECT_CLASS(Class)->finalize = Finalize;
}

// ---- AtkComponent: extents in screen or window coordinates, and the focus

void GetExtents(AtkComponent* Component, gint* X, gint* Y, gint* Width, gint* Height,
                AtkCoordType Coordinates) {
  *X = *Y = *Width = *Height = 0;
  TControl* Control = ControlOf(Component);
  if (Control == nullptr) return;
  TPoint Origin{0, 0};
  if (Control->Parent() != nullptr) Origin = Control->Parent()->ClientToScreen({0, 0});
  // Left and Top count from the parent's client area, so its screen origin is added. With that
  // origin at (100, 50), a control at Left 10, Top 20 stands at (110, 70).
  TPoint TopLeft = dynamic_cast<TCustomForm*>(Control) != nullptr
                       ? Control->ClientOrigin()
                       : TPoint{Origin.X + Control->Left(), Origin.Y + Control->Top()};
  // The client origin of the topmost ancestor is subtracted. If the parent in the example above is
  // the form itself, (110, 70) becomes (10, 20); a form gives (0, 0).
  if (Coordinates != ATK_XY_SCREEN) {
    const TControl* Top = Control;
    while (Top->Parent() != nullptr)
      Top = Top->Parent();
    const TPoint Window = Top->ClientOrigin();
    TopLeft = {TopLeft.X - Window.X, TopLeft.Y - Window.Y};
  }
  *X = TopLeft.X;
  *Y = TopLeft.Y;
  *Width = Control->ClientWidth();
  *Height = Control->ClientHeight();
}

// TRUE means that the request was queued, not that the focus has moved. The target is looked up
// again when the request runs; if it has been deleted, both casts give null and nothing happens.
gboolean GrabFocus(AtkComponent* Component) {
  TControl* Control = ControlOf(Component);
  if (Control == nullptr) return FALSE;
  const TComponentRef<TControl> Target(Control);
  KyQueueAccessibleRequest([Target] {
    if (auto* Skin = dynamic_cast<TKySkinControl*>(Target.Get()))
      Skin->SetFocus();
    else if (auto* Window = dynamic_cast<TWinControl*>(Target.Get()); Window && Window->CanFocus())
      Window->SetFocus();
  });
  return TRUE;
}

void ComponentInit(gpointer Interface, gpointer) {
  auto* Component = static_cast<AtkComponentIface*>(Interface);
  Component->get_extents = GetExtents;
  Component->grab_focus = GrabFocus;
}

// ---- AtkAction: "click", as a space press clicks

gint GetNActions(AtkAction*) {
  return 1;
}
const gchar* GetActionName(AtkAction*, gint Index) {
  return Index == 0 ? "click" : nullptr;
}

// Only index 0 on an enabled control is accepted, and TRUE again means queued.
gboolean DoAction(AtkAction* Action, gint Index) {
  TControl* Control = ControlOf(Action);
  if (Index != 0 || Control == nullptr || !Control->Enabled()) return FALSE;
  const TComponentRef<TControl> Target(Control);
  KyQueueAccessibleRequest([Target] {
    // A skin button is clicked through its own key handling, with a space press and release.
    // Another control gets Click(), after a second look at Enabled, which may have changed while
    // the request waited.
    if (auto* Button = dynamic_cast<TKySkinButton*>(Target.Get())) {
      TMessage Press{WM_KEYDOWN, VK_SPACE, 0, 0};
      Button->HandleKeyMessage(Press);
      // The press may delete the button (its focus messages reach the program's handlers).
      if (auto* Pressed = dynamic_cast<TKySkinButton*>(Target.Get())) {
        TMessage Release{WM_KEYUP, VK_SPACE, 0, 0};
        Pressed->HandleKeyMessage(Release);
      }
    } else if (TControl* Clicked = Target.Get(); Clicked != nullptr && Clicked->Enabled()) {
      Clicked->Click();
    }
  });
  return TRUE;
}

void ActionInit(gpointer Interface, gpointer) {
  auto* Action = static_cast<AtkActionIface*>(Interface);
  Action->get_n_actions = GetNActions;
  Action->get_name = GetActionName;
  Action->do_action = DoAction;
}

// ---- AtkText: the edit's text (masks for a password), caret, selection, extents

TKyCustomEdit* EditOf(gpointer Object) {
  return dynamic_cast<TKyCustomEdit*>(ControlOf(Object));
}

gchar* GetText(AtkText* Text, gint Start, gint End) {
  TKyCustomEdit* Edit = EditOf(Text);
  if (Edit == nullptr) return g_strdup("");
  const String Shown = KyAccessibleText(Edit);
  const gint Count = KyCharacterCount(Shown);
  // A negative End stands for the end of the text. After this line End lies between 0 and Count,
  // as std::clamp needs: its upper bound must not be below its lower one.
  if (End < 0 || End > Count) End = Count;
  Start = std::clamp(Start, 0, End);
  // Converting both ends keeps surrogate pairs whole. If the second of three characters takes two
  // code units, the range 1 to 2 becomes units 1 to 3.
  const int32_t From = KyUnitOffset(Shown, Start);
  const int32_t To = KyUnitOffset(Shown, End);
  return g_strdup(
      Utf8(Shown.substr(static_cast<size_t>(From), static_cast<size_t>(To - From))).c_str());
}

// Counting the real text agrees with what GetText returns for a password, since there is one mask
// per character.
gint GetCharacterCount(AtkText* Text) {
  TKyCustomEdit* Edit = EditOf(Text);
  return Edit != nullptr ? KyCharacterCount(Edit->Text()) : 0;
}

gint GetCaretOffset(AtkText* Text) {
  TKyCustomEdit* Edit = EditOf(Text);
  return Edit != nullptr ? KyCharacterOffset(Edit->Text(), Edit->Selection().EndPos) : 0;
}

// Going through GetText gives a password's mask, not its character. At the end of the text the
// string is empty and the result is 0.
gunichar GetCharacterAtOffset(AtkText* Text, gint Offset) {
  gchar* One = GetText(Text, Offset, Offset + 1);
  const gunichar Character = g_utf8_get_char(One);
  g_free(One);
  return Character;
}

gint GetNSelections(AtkText* Text) {
  TKyCustomEdit* Edit = EditOf(Text);
  return Edit != nullptr && Edit->SelLength() > 0 ? 1 : 0;
}

gchar* GetSelection(AtkText* Text, gint Index, gint* Start, gint* End) {
  *Start = *End = 0;
  TKyCustomEdit* Edit = EditOf(Text);
  if (Edit == nullptr || Index != 0 || Edit->SelLength() == 0) return nullptr;
  *Start = KyCharacterOffset(Edit->Text(), Edit->SelStart());
  *End = KyCharacterOffset(Edit->Text(), Edit->SelStart() + Edit->SelLength());
  // The offsets come from the real text but the returned string from GetText, so a selected part
  // of a password comes back as masks.
  return GetText(Text, *Start, *End);
}

// Selecting from Start to End puts the caret at End, as a shifted arrow would.
gboolean QueueSelect(AtkText* Text, gint Start, gint End) {
  TKyCustomEdit* Edit = EditOf(Text);
  if (Edit == nullptr) return FALSE;
  const gint Count = KyCharacterCount(Edit->Text());
  // Count itself is allowed: it is the caret position behind the last character. Start may be
  // greater than End.
  if (Start < 0 || End < 0 || Start > Count || End > Count) return FALSE;
  const TComponentRef<TControl> Target(Edit);
  KyQueueAccessibleRequest([Target, Start, End] {
    auto* Live = dynamic_cast<TKyCustomEdit*>(Target.Get());
    if (Live == nullptr) return;
    // Characters are converted to code units only now, against the text the edit holds when the
    // request runs.
    const int32_t Anchor = KyUnitOffset(Live->Text(), Start);
    const int32_t Caret = KyUnitOffset(Live->Text(), End);
    Live->SetSelStart(Anchor);
    // Setting the start may have deleted the edit, hence the test. The length is negative when End
    // lies before Start: in plain ASCII text, 4 to 1 gives SetSelStart(4) and SetSelLength(-3).
    if (Target.Alive()) Live->SetSelLength(Caret - Anchor);
  });
  return TRUE;
}

gboolean SetSelection(AtkText* Text, gint Index, gint Start, gint End) {
  return Index == 0 && QueueSelect(Text, Start, End);
}
gboolean AddSelection(AtkText* Text, gint Start, gint End) {
  // An edit has at most one selection, so adding works only while nothing is selected.
  return GetNSelections(Text) == 0 && QueueSelect(Text, Start, End);
}
gboolean RemoveSelection(AtkText* Text, gint Index) {
  // Selecting from the caret to the caret leaves an empty selection and the caret where it was.
  return Index == 0 && QueueSelect(Text, GetCaretOffset(Text), GetCaretOffset(Text));
}
gboolean SetCaretOffset(AtkText* Text, gint Offset) {
  return QueueSelect(Text, Offset, Offset);
}

void GetCharacterExtents(AtkText* Text, gint Offset, gint* X, gint* Y, gint* Width, gint* Height,
                         AtkCoordType Coordinates) {
  *X = *Y = *Width = *Height = 0;
  TKyCustomEdit* Edit = EditOf(Text);
  if (Edit == nullptr) return;
  const String& Whole = Edit->Text();
  // Unlike a caret position, an offset equal to the count is refused, as no character stands
  // there.
  if (Offset < 0 || Offset >= KyCharacterCount(Whole)) return;
  const TTextChars Chars = Edit->BuildChars();
  const auto Unit = static_cast<size_t>(KyUnitOffset(Whole, Offset));
  // The left edge is the text origin, plus the virtual position, plus the widths of the units
  // before this one. With widths 7, 8 and 9, the unit at index 2 starts 15 further right and is 9
  // wide.
  int32_t Left = KyEditTextOrigin + Edit->VirtualPosition();
  for (size_t I = 0; I < Unit && I < Chars.size(); ++I)
    Left += Chars[I].Width;
  gint BoxX = 0;
  gint BoxY = 0;
  gint BoxWidth = 0;
  gint BoxHeight = 0;
  // The box of the whole edit comes in the coordinates asked for, so only the horizontal offset is
  // added; top and height are the edit's own.
  GetExtents(ATK_COMPONENT(Text), &BoxX, &BoxY, &BoxWidth, &BoxHeight, Coordinates);
  *X = BoxX + Left;
  *Y = BoxY;
  *Width = Unit < Chars.size() ? Chars[Unit].Width : 0;
  *Height = BoxHeight;
}

void TextInit(gpointer Interface, gpointer) {
  auto* TextInterface = static_cast<AtkTextIface*>(Interface);
  TextInterface->get_text = GetText;
  TextInterface->get_character_count = GetCharacterCount;
  TextInterface->get_caret_offset = GetCaretOffset;
  TextInterface->set_caret_offset = SetCaretOffset;
  TextInterface->get_character_at_offset = GetCharacterAtOffset;
  TextInterface->get_n_selections = GetNSelections;
  TextInterface->get_selection = GetSelection;
  TextInterface->set_selection = SetSelection;
  TextInterface->add_selection = AddSelection;
  TextInterface->remove_selection = RemoveSelection;
  TextInterface->get_character_extents = GetCharacterExtents;
}

// ---- The three types: every control has the component; buttons add the action, edits the text.

GType RegisterType(GType Parent, const char* Name, GClassInitFunc Init) {
  // The sizes tell GObject how much to allocate for the class and for each object. A null Init
  // leaves a derived type with the functions it inherits.
  const GTypeInfo Info{sizeof(KyAccessibleClass), nullptr, nullptr, Init,   nullptr, nullptr,
                       sizeof(KyAccessible),      0,       nullptr, nullptr};
  return g_type_register_static(Parent, Name, &Info, GTypeFlags(0));
}

void AddInterface(GType Type, GType Interface, GInterfaceInitFunc Init) {
  const GInterfaceInfo Info{Init, nullptr, nullptr};
  g_type_add_interface_static(Type, Interface, &Info);
}

GType KyAccessibleType() {
  // GObject accepts a type name once, so registration sits in a static initialiser that runs on
  // first use. The interface is added there too, before an object of the type can exist.
  static const GType Type = [] {
    const GType Made = RegisterType(ATK_TYPE_OBJECT, "TessalyAccessible", ClassInit);
    AddInterface(Made, ATK_TYPE_COMPONENT, ComponentInit);
    return Made;
  }();
  return Type;
}

GType KyClickableType() {
  static const GType Type = [] {
    const GType Made = RegisterType(KyAccessibleType(), "TessalyAccessibleClickable", nullptr);
    AddInterface(Made, ATK_TYPE_ACTION, ActionInit);
    return Made;
  }();
  return Type;
}

GType KyTextType() {
  static const GType Type = [] {
    const GType Made = RegisterType(KyAccessibleType(), "TessalyAccessibleText", nullptr);
    AddInterface(Made, ATK_TYPE_TEXT, TextInit);
    return Made;
  }();
  return Type;
}

// The caller receives the reference from g_object_new and must keep it, in the registry or in
// RootObject.
AtkObject* MakeObject(GType Type, TControl* Control) {
  auto* Object = static_cast<AtkObject*>(g_object_new(Type, nullptr));
  Self(Object)->Control = Control != nullptr ? new TComponentRef<TControl>(Control) : nullptr;
  atk_object_initialize(Object, nullptr);
  return Object;
}

}  // namespace

AtkObject* KyAccessibleRootObject() {
  if (RootObject == nullptr) RootObject = MakeObject(KyAccessibleType(), nullptr);
  return RootObject;
}

bool KyIsAccessibleRoot(AtkObject* Object) {
  return Object != nullptr && Object == RootObject;
}

TControl* KyAccessibleControlOf(AtkObject* Object) {
  // An AtkObject of another type is not laid out as a KyAccessible, so the type is checked before
  // Control is read. The derived types pass the check.
  if (Object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(Object, KyAccessibleType())) return nullptr;
  return ControlOf(Object);
}

AtkObject* KyAccessibleObjectOf(TControl* Control) {
  if (Control == nullptr) return nullptr;
  auto& Objects = Registry();
  const auto Found = Objects.find(Control);
  if (Found != Objects.end()) {
    if (ControlOf(Found->second) == Control) return Found->second;
    // A new control at the address of a deleted one. The old object may still be named by
    // the last look, which announces its removal: it goes with the other dead ones.
    Graveyard().push_back(Found->second);
    Objects.erase(Found);
  }
  GType Type = KyAccessibleType();
  // The type is chosen once, when the object is made. The edit is tested first, so an edit gets
  // the text interface even if its description says it is clickable.
  if (dynamic_cast<TKyCustomEdit*>(Control) != nullptr)
    Type = KyTextType();
  else if (KyDescribeAccessible(Control).Clickable)
    Type = KyClickableType();
  AtkObject* Made = MakeObject(Type, Control);
  Objects.emplace(Control, Made);
  return Made;
}

void KyDropDeadAccessibleObjects() {
  auto& Objects = Registry();
  for (auto It = Objects.begin(); It != Objects.end();) {
    if (ControlOf(It->second) != nullptr) {
      ++It;
      continue;
    }
    Bury(It->second);
    // Erasing returns the next entry, so the loop advances by itself only past objects it keeps.
    It = Objects.erase(It);
  }
  for (AtkObject* Dead : Graveyard())
    Bury(Dead);
  Graveyard().clear();
}

// Objects are let go without a defunct notice, and requests still waiting are discarded. Window
// and RootObject are reset, so a later call can build everything anew.
void KyReleaseAccessibleObjects() {
  for (auto& [Control, Object] : Registry())
    g_object_unref(Object);
  Registry().clear();
  for (AtkObject* Dead : Graveyard())
    g_object_unref(Dead);
  Graveyard().clear();
  if (RootObject != nullptr) g_object_unref(RootObject);
  RootObject = nullptr;
  RequestQueue& Queue = Requests();
  Queue.Waiting.clear();
  if (Queue.Window != 0) DeallocateHWnd(Queue.Window);
  Queue.Window = 0;
}

void KyQueueAccessibleRequest(std::function<void()> Request) {
  RequestQueue& Queue = Requests();
  // The window is made on the first request. Its handler ignores the message itself: each message
  // only stands for one queued request.
  if (Queue.Window == 0) Queue.Window = AllocateHWnd([](TMessage&) { RunRequests(); });
  Queue.Waiting.push_back(std::move(Request));
  PostMessageW(Queue.Window, WM_USER, 0, 0);
}
