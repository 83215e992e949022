// What a screen reader sees of the login dialog, asked through ATK directly (no bus): the tree,
// roles, names, relations, states, the text and its caret after typed input, the click action,
// the events that typing, Tab and clicks send, and the tree after controls are deleted from
// their own handlers. A password box never gives its text, in no interface and no event.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "library/accessibility/KyAccessibility.h"
#include "library/accessibility/KyAccessibleDescription.h"
#include "library/accessibility/KyAccessibleObject.h"
#include "support/DemoFormFixture.h"

// GObject's type macros expand to C casts; the focus tracker, which the bridge follows, is
// deprecated in ATK's headers.
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// ---- Rules

TEST(AccessibleRules, CaptionsAreReadWithoutTheAcceleratorMark) {
  // A single mark is dropped and a doubled one is read as one "&". In "&&&A" the first two marks
  // give "&" and the third marks the A, so "&A" is spoken. A lone mark at the end is dropped too.
  const struct {
    String Caption;
    String Spoken;
  } Cases[] = {
      {u"确定", u"确定"},
      {u"&OK", u"OK"},
      {u"Save && Exit", u"Save & Exit"},
      {u"E&xit", u"Exit"},
      {u"Trailing&", u"Trailing"},
      {u"&&&A", u"&A"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(KyAccessibleCaption(Case.Caption), Case.Spoken) << StringToUtf8(Case.Caption);
}

// ATK offsets count characters, while the edit's positions count UTF-16 code units, so the two
// part ways after a surrogate pair.
TEST(AccessibleRules, OffsetsCountCharactersWhereTheEditCountsCodeUnits) {
  const String Text = u"a\U00020BB7b";  // 𠮷 is two code units
  // The string has four units and three characters. "b" starts at unit 3 but is character 2, and
  // the last row is the end of the text. Unit 2 lies inside the pair and has no row, since no
  // character starts there.
  const struct {
    int32_t Unit;
    int32_t Character;
  } Cases[] = {{0, 0}, {1, 1}, {3, 2}, {4, 3}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(KyCharacterOffset(Text, Case.Unit), Case.Character) << Case.Unit;
    EXPECT_EQ(KyUnitOffset(Text, Case.Character), Case.Unit) << Case.Character;
  }
  EXPECT_EQ(KyCharacterCount(Text), 3);
  // An offset past the end is clamped to the length in units, 4, rather than passed through.
  EXPECT_EQ(KyUnitOffset(Text, 99), 4);
}

// ---- The tree through ATK

std::string NameOf(AtkObject* Object) {
  // ATK may answer null for an object without a name. It becomes an empty string here, since a
  // std::string must not be built from a null pointer.
  const gchar* Name = atk_object_get_name(Object);
  return Name != nullptr ? Name : "";
}

// The state set comes with a reference that belongs to the caller, so it is released once the
// answer has been copied out.
bool HasState(AtkObject* Object, AtkStateType State) {
  AtkStateSet* Set = atk_object_ref_state_set(Object);
  const bool Has = atk_state_set_contains_state(Set, State);
  g_object_unref(Set);
  return Has;
}

// Needs an object that implements AtkText and answers with a string, not null, because the result
// goes straight into a std::string. The end offset -1 asks for the text up to its end, and the
// returned buffer is the caller's to free.
std::string TextOf(AtkObject* Object) {
  gchar* Text = atk_text_get_text(ATK_TEXT(Object), 0, -1);
  std::string Copy = Text;
  g_free(Text);
  return Copy;
}

// Gives the children in index order as borrowed pointers. They serve for comparing and immediate
// queries; a test that deletes a control and goes on asking its object takes a reference of its
// own first.
std::vector<AtkObject*> ChildrenOf(AtkObject* Object) {
  std::vector<AtkObject*> Children;
  for (gint I = 0; I < atk_object_get_n_accessible_children(Object); ++I) {
    AtkObject* Child = atk_object_ref_accessible_child(Object, I);
    Children.push_back(Child);
    g_object_unref(Child);  // the registry keeps it
  }
  return Children;
}

// One event as a client would hear it: the signal, its detail and its first arguments.
struct HeardEvent {
  // Held without a reference and compared by address, so an event may be kept after its source has
  // gone.
  AtkObject* Source = nullptr;
  std::string Signal;
  std::string Detail;
  std::string Text;  // the text of a text event, or the state's name
  gint Number = 0;   // the position of a text event or the caret; 1/0 for a state
  // Compares every field, the source included, which lets a test check a whole list of events with
  // one EXPECT_EQ.
  bool operator==(const HeardEvent&) const = default;
};

// GoogleTest finds this by argument type and uses it when a comparison fails. The source is left
// out of the print, so two events that look alike there may still come from different objects.
void PrintTo(const HeardEvent& Event, std::ostream* Out) {
  *Out << Event.Signal << "::" << Event.Detail << " \"" << Event.Text << "\" " << Event.Number;
}

// The listener is a plain function without a pointer to the test, so it reaches the running test's
// list through this global. Null means that nothing is recorded.
std::vector<HeardEvent>* Heard = nullptr;

// Runs for each emission of a signal it was added for. Values[0] is the emitting object and the
// signal's own arguments follow it, so Count is one more than their number.
gboolean Record(GSignalInvocationHint* Hint, guint Count, const GValue* Values, gpointer) {
  // Must still return TRUE when nothing is recorded: FALSE would make GObject remove the hook.
  if (Heard == nullptr) return TRUE;
  HeardEvent Event;
  Event.Source = ATK_OBJECT(g_value_get_object(&Values[0]));
  GSignalQuery Query;
  g_signal_query(Hint->signal_id, &Query);
  Event.Signal = Query.signal_name;
  // The detail is a quark, and zero stands for a signal sent without one; Detail then stays empty.
  if (Hint->detail != 0) Event.Detail = g_quark_to_string(Hint->detail);
  if (Event.Signal == "state-change" && Count >= 3) {
    Event.Text = g_value_get_string(&Values[1]);
    Event.Number = g_value_get_boolean(&Values[2]);
  } else if ((Event.Signal == "text-insert" || Event.Signal == "text-remove") && Count >= 4) {
    // The arguments of a text event are position, length and text. The length in Values[2] is
    // skipped, as the text itself shows it.
    Event.Number = g_value_get_int(&Values[1]);
    Event.Text = g_value_get_string(&Values[3]);
  } else if (Event.Signal == "text-caret-moved" && Count >= 2) {
    Event.Number = g_value_get_int(&Values[1]);
  }
  // Signals without a branch above, such as children-changed and property-change, are recorded
  // too, with an empty Text and a Number of 0.
  Heard->push_back(Event);
  return TRUE;
}

// Does for the focus tracker what Heard does for the signal listener: null outside a running test.
std::vector<AtkObject*>* Focuses = nullptr;

void TrackFocus(AtkObject* Object) {
  if (Focuses != nullptr) Focuses->push_back(Object);
}

// Records the ATK signals and focus changes that happen during a test. Headless::RunUntilIdle
// comes between an action and the look at Events or FocusEvents, so that pending work has been
// done by then.
class AccessibilityTest : public DemoFormTest {
 protected:
  void SetUp() override {
    DemoFormTest::SetUp();
    KyAccessibilityEnable(TKyAccessibilityBridge::None);
    // Each name has the form "Atk:type:signal". A signal that is missing from this list never
    // reaches Events, so a test for a new kind of event has to add it here.
    for (const char* Type :
         {"Atk:AtkObject:state-change", "Atk:AtkObject:children-changed", "Atk:AtkText:text-insert",
          "Atk:AtkText:text-remove", "Atk:AtkText:text-caret-moved",
          "Atk:AtkText:text-selection-changed", "Atk:AtkObject:property-change"})
      Listeners.push_back(atk_add_global_event_listener(Record, Type));
    FocusTracker = atk_add_focus_tracker(TrackFocus);
    Heard = &Events;
    Focuses = &FocusEvents;
  }
  // The global pointers are cleared first, so that whatever the base class tears down is not
  // recorded. Accessibility is finalized last, after the base class is done, mirroring SetUp,
  // where it is enabled after the base.
  void TearDown() override {
    Heard = nullptr;
    Focuses = nullptr;
    for (guint Listener : Listeners)
      atk_remove_global_event_listener(Listener);
    atk_remove_focus_tracker(FocusTracker);
    DemoFormTest::TearDown();
    KyAccessibilityFinalization();
  }

  AtkObject* FormObject() { return KyAccessibleObjectOf(Form); }
  AtkObject* Of(TControl* Control) { return KyAccessibleObjectOf(Control); }
  // Relies on the OK button being the engine's first control. It needs a live form and engine, and
  // gives null if the first control is of another class.
  TKySkinButton* OkButton() {
    return dynamic_cast<TKySkinButton*>(Form->ControlEngine->Controls().Items(0));
  }
  // Clicks five pixels inside the control's top left corner, in the form's coordinates, then lets
  // the click's effects run. Those effects are recorded as well, so a test that counts later
  // events clears the lists after this call.
  void ClickInto(TControl* Control) {
    Headless::Click(Form, {Control->Left() + 5, Control->Top() + 5});
    Headless::RunUntilIdle();
  }
  // Keeps the order in which the events arrived, so the results can be compared as sequences.
  std::vector<HeardEvent> EventsOf(AtkObject* Source, const std::string& Signal) {
    std::vector<HeardEvent> Found;
    for (const HeardEvent& Event : Events)
      if (Event.Source == Source && Event.Signal == Signal) Found.push_back(Event);
    return Found;
  }

  std::vector<guint> Listeners;
  guint FocusTracker = 0;
  std::vector<HeardEvent> Events;
  std::vector<AtkObject*> FocusEvents;
};

TEST_F(AccessibilityTest, TheRootIsTheApplicationWithTheShowingForm) {
  AtkObject* Root = atk_get_root();
  ASSERT_EQ(Root, KyAccessibilityRoot());
  EXPECT_EQ(atk_object_get_role(Root), ATK_ROLE_APPLICATION);
  EXPECT_EQ(std::string(atk_get_toolkit_name()), "Tessaly");
  const std::vector<AtkObject*> Forms = ChildrenOf(Root);
  ASSERT_EQ(Forms.size(), 1u);
  EXPECT_EQ(Forms[0], FormObject());
  EXPECT_EQ(atk_object_get_parent(FormObject()), Root);
  EXPECT_EQ(atk_object_get_index_in_parent(FormObject()), 0);
}

TEST_F(AccessibilityTest, RolesNamesAndOrderFollowTheFormAndTheTabOrder) {
  EXPECT_EQ(atk_object_get_role(FormObject()), ATK_ROLE_FRAME);
  EXPECT_EQ(NameOf(FormObject()), "Tessaly Demo");
  // The labels come first, then the engine's controls with the buttons ahead of the boxes. A box
  // has no caption of its own here and is expected to carry its label's text as its name.
  const struct {
    AtkRole Role;
    std::string Name;
  } Expected[] = {
      {ATK_ROLE_LABEL, "用户名："},   {ATK_ROLE_LABEL, "密 码："},
      {ATK_ROLE_PUSH_BUTTON, "确定"}, {ATK_ROLE_PUSH_BUTTON, "取消"},
      {ATK_ROLE_ENTRY, "用户名："},   {ATK_ROLE_PASSWORD_TEXT, "密 码："},
  };
  const std::vector<AtkObject*> Children = ChildrenOf(FormObject());
  ASSERT_EQ(Children.size(), std::size(Expected));
  for (size_t I = 0; I < Children.size(); ++I) {
    EXPECT_EQ(atk_object_get_role(Children[I]), Expected[I].Role) << I;
    EXPECT_EQ(NameOf(Children[I]), Expected[I].Name) << I;
    EXPECT_EQ(atk_object_get_parent(Children[I]), FormObject()) << I;
    EXPECT_EQ(atk_object_get_index_in_parent(Children[I]), static_cast<gint>(I)) << I;
  }
  // The roles and names alone could belong to other objects; this ties the last two children to
  // the form's own boxes.
  EXPECT_EQ(Children[4], Of(Form->Txt));
  EXPECT_EQ(Children[5], Of(Form->Pwd));
}

// Each pair is checked from both ends, because a client may start from the label or from the box.
TEST_F(AccessibilityTest, LabelsAndBoxesNameEachOther) {
  const struct {
    TControl* From;
    AtkRelationType Type;
    TControl* To;
  } Cases[] = {
      {Form->Label1, ATK_RELATION_LABEL_FOR, Form->Txt},
      {Form->Txt, ATK_RELATION_LABELLED_BY, Form->Label1},
      {Form->Label2, ATK_RELATION_LABEL_FOR, Form->Pwd},
      {Form->Pwd, ATK_RELATION_LABELLED_BY, Form->Label2},
  };
  for (const auto& Case : Cases) {
    AtkRelationSet* Set = atk_object_ref_relation_set(Of(Case.From));
    // The relation belongs to the set, so the set is released only after the target has been
    // compared.
    AtkRelation* Relation = atk_relation_set_get_relation_by_type(Set, Case.Type);
    ASSERT_NE(Relation, nullptr) << NameOf(Of(Case.From));
    GPtrArray* Targets = atk_relation_get_target(Relation);
    ASSERT_EQ(Targets->len, 1u);
    EXPECT_EQ(g_ptr_array_index(Targets, 0), Of(Case.To));
    g_object_unref(Set);
  }
}

TEST_F(AccessibilityTest, StatesFollowTheControls) {
  // These three steps set up the table below: the click gives the name box the focus, the password
  // box loses EDITABLE by being read-only, and the button loses ENABLED and SENSITIVE. The
  // disabled button is still expected to be FOCUSABLE.
  ClickInto(Form->Txt);
  Form->Pwd->SetReadOnly(true);
  OkButton()->SetEnabled(false);
  const struct {
    TControl* Control;
    AtkStateType State;
    bool Has;
  } Cases[] = {
      {Form->Txt, ATK_STATE_FOCUSED, true},       {Form->Txt, ATK_STATE_FOCUSABLE, true},
      {Form->Txt, ATK_STATE_EDITABLE, true},      {Form->Txt, ATK_STATE_SINGLE_LINE, true},
      {Form->Txt, ATK_STATE_SHOWING, true},       {Form->Txt, ATK_STATE_VISIBLE, true},
      {Form->Txt, ATK_STATE_ENABLED, true},       {Form->Txt, ATK_STATE_SENSITIVE, true},
      {Form->Pwd, ATK_STATE_FOCUSED, false},      {Form->Pwd, ATK_STATE_EDITABLE, false},
      {OkButton(), ATK_STATE_ENABLED, false},     {OkButton(), ATK_STATE_SENSITIVE, false},
      {OkButton(), ATK_STATE_FOCUSABLE, true},    {OkButton(), ATK_STATE_PRESSED, false},
      {Form->Label1, ATK_STATE_FOCUSABLE, false}, {Form, ATK_STATE_ACTIVE, true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(HasState(Of(Case.Control), Case.State), Case.Has)
        << NameOf(Of(Case.Control)) << " " << atk_state_type_get_name(Case.State);
}

TEST_F(AccessibilityTest, AButtonHeldDownByTheSpaceBarIsPressed) {
  Form->ControlEngine->SetActiveControl(OkButton());
  Headless::KeyDown(VK_SPACE);
  Headless::RunUntilIdle();
  EXPECT_TRUE(HasState(Of(OkButton()), ATK_STATE_PRESSED));
  // The press also gave the button the focus.
  EXPECT_EQ(EventsOf(Of(OkButton()), "state-change"),
            (std::vector<HeardEvent>{{Of(OkButton()), "state-change", "focused", "focused", 1},
                                     {Of(OkButton()), "state-change", "pressed", "pressed", 1}}));
  // Releasing the space bar clicks the button, which opens a modal message box. The callback that
  // closes it has to be queued before KeyUp, or nothing would end the box.
  Headless::WhenIdle([] {
    if (TCustomForm* Box = Headless::FindForm(Application->Title())) Box->SetModalResult(mrOk);
  });
  Headless::KeyUp(VK_SPACE);
  Headless::RunUntilIdle();
  EXPECT_FALSE(HasState(Of(OkButton()), ATK_STATE_PRESSED));
}

TEST_F(AccessibilityTest, TextAndCaretFollowTypedInput) {
  ClickInto(Form->Txt);
  // Drops the events of the click, so that the counts below cover the typing alone.
  Events.clear();
  // Four code units but three characters. After typing the caret is at character 3, and Left moves
  // it to 2, between the pair and "c".
  Headless::Type(u"a\U00020BB7c");
  Headless::Tap(VK_LEFT);
  Headless::RunUntilIdle();
  AtkObject* Box = Of(Form->Txt);
  EXPECT_EQ(TextOf(Box), "a\U00020BB7c");
  EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(Box)), 3);
  EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(Box)), 2);
  EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(Box), 1), 0x20BB7u);
  // The range 1 to 2 is in characters and must take in both halves of the surrogate pair.
  gchar* Middle = atk_text_get_text(ATK_TEXT(Box), 1, 2);
  EXPECT_STREQ(Middle, "\U00020BB7");
  g_free(Middle);
  // Typed and looked at once: one insertion of what was typed, then the caret moves.
  const std::vector<HeardEvent> Inserted = EventsOf(Box, "text-insert");
  ASSERT_EQ(Inserted.size(), 1u);
  EXPECT_EQ(Inserted[0].Text, "a\U00020BB7c");
  EXPECT_EQ(Inserted[0].Number, 0);
  EXPECT_EQ(EventsOf(Box, "text-caret-moved").back().Number, 2);
  // With the caret at 2, Backspace removes character 1 as a whole. The event must carry the full
  // pair, not half of it, and the character position 1.
  Headless::Tap(VK_BACK);
  Headless::RunUntilIdle();
  const std::vector<HeardEvent> Removed = EventsOf(Box, "text-remove");
  ASSERT_EQ(Removed.size(), 1u);
  EXPECT_EQ(Removed[0].Text, "\U00020BB7");
  EXPECT_EQ(Removed[0].Number, 1);
}

TEST_F(AccessibilityTest, CharacterExtentsLieInTheBoxWhereTheCharactersArePainted) {
  ClickInto(Form->Txt);
  Headless::Type(u"ab");
  Headless::RunUntilIdle();
  AtkObject* Box = Of(Form->Txt);
  gint X = 0, Y = 0, Width = 0, Height = 0;
  atk_component_get_extents(ATK_COMPONENT(Box), &X, &Y, &Width, &Height, ATK_XY_WINDOW);
  EXPECT_EQ((std::vector<gint>{X, Y, Width, Height}),
            (std::vector<gint>{Form->Txt->Left(), Form->Txt->Top(), Form->Txt->Width(),
                               Form->Txt->Height()}));
  // Screen coordinates are the window coordinates moved by the window's origin; the size is not
  // affected.
  const TPoint Window = Headless::WindowOrigin(Form);
  atk_component_get_extents(ATK_COMPONENT(Box), &X, &Y, &Width, &Height, ATK_XY_SCREEN);
  EXPECT_EQ(X, Window.X + Form->Txt->Left());
  EXPECT_EQ(Y, Window.Y + Form->Txt->Top());
  const TTextChars Chars = Form->Txt->BuildChars();
  gint CharX = 0, CharY = 0, CharWidth = 0, CharHeight = 0;
  atk_text_get_character_extents(ATK_TEXT(Box), 1, &CharX, &CharY, &CharWidth, &CharHeight,
                                 ATK_XY_WINDOW);
  // Character 1 is the "b": it starts at the box's left edge plus the text origin plus the width
  // of the "a" before it. The sum has no scroll term, which suits two letters that fit the box.
  EXPECT_EQ(CharX, Form->Txt->Left() + KyEditTextOrigin + Chars[0].Width);
  EXPECT_EQ(CharWidth, Chars[1].Width);
  // Keeps the width comparison above from passing with zero on both sides.
  EXPECT_GT(CharWidth, 0);
}

TEST_F(AccessibilityTest, APasswordBoxNeverGivesItsText) {
  ClickInto(Form->Pwd);
  Headless::Type(u"secret");
  Headless::Tap(VK_BACK);
  Headless::RunUntilIdle();
  AtkObject* Box = Of(Form->Pwd);
  // Six letters less the one Backspace took leave five mask characters.
  EXPECT_EQ(TextOf(Box), "*****");
  gint Start = 0, End = 0;
  atk_text_set_selection(ATK_TEXT(Box), 0, 0, 3);
  Headless::RunUntilIdle();
  gchar* Selected = atk_text_get_selection(ATK_TEXT(Box), 0, &Start, &End);
  EXPECT_STREQ(Selected, "***");
  g_free(Selected);
  EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(Box), 0), static_cast<gunichar>('*'));
  std::string Masks;
  // Goes over the events of every source, not just the box's. Each inserted or removed text must
  // equal a run of asterisks of its own length.
  for (const HeardEvent& Event : Events) {
    if (Event.Signal != "text-insert" && Event.Signal != "text-remove") continue;
    EXPECT_EQ(Event.Text, std::string(Event.Text.size(), '*')) << Event.Signal;
    Masks += Event.Text;
  }
  // Without this the loop would also pass if no text event had been sent at all.
  EXPECT_FALSE(Masks.empty());
  EXPECT_EQ(NameOf(Box).find("secret"), std::string::npos);
}

TEST_F(AccessibilityTest, ASelectionSetByAClientIsTheBoxsSelection) {
  ClickInto(Form->Txt);
  Headless::Type(u"hello");
  Headless::RunUntilIdle();
  AtkText* Box = ATK_TEXT(Of(Form->Txt));
  EXPECT_TRUE(EventsOf(Of(Form->Txt), "text-selection-changed").empty());
  // From 1 to 4 selects "ell": the edit's start is 1, its length is 4 - 1 = 3, and the caret
  // stands at the end, 4.
  ASSERT_TRUE(atk_text_set_selection(Box, 0, 1, 4));
  Headless::RunUntilIdle();
  EXPECT_EQ(Form->Txt->SelStart(), 1);
  EXPECT_EQ(Form->Txt->SelLength(), 3);
  EXPECT_EQ(atk_text_get_caret_offset(Box), 4);
  EXPECT_EQ(EventsOf(Of(Form->Txt), "text-selection-changed").size(), 1u);
  // Placing the caret drops the selection, so a client is then told of none.
  ASSERT_TRUE(atk_text_set_caret_offset(Box, 2));
  Headless::RunUntilIdle();
  EXPECT_EQ(atk_text_get_n_selections(Box), 0);
  EXPECT_EQ(atk_text_get_caret_offset(Box), 2);
}

TEST_F(AccessibilityTest, TabMovesTheFocusAndAClientHearsIt) {
  ClickInto(Form->Txt);
  // The click that gave the name box the focus was recorded too; both lists start afresh so that
  // just the Tab is judged.
  FocusEvents.clear();
  Events.clear();
  Headless::Tap(VK_TAB);
  Headless::RunUntilIdle();
  EXPECT_EQ(FocusEvents, (std::vector<AtkObject*>{Of(Form->Pwd)}));
  EXPECT_EQ(EventsOf(Of(Form->Txt), "state-change"),
            (std::vector<HeardEvent>{{Of(Form->Txt), "state-change", "focused", "focused", 0}}));
  EXPECT_EQ(EventsOf(Of(Form->Pwd), "state-change"),
            (std::vector<HeardEvent>{{Of(Form->Pwd), "state-change", "focused", "focused", 1}}));
}

TEST_F(AccessibilityTest, GrabFocusMakesTheControlActive) {
  ASSERT_TRUE(atk_component_grab_focus(ATK_COMPONENT(Of(Form->Pwd))));
  Headless::RunUntilIdle();
  EXPECT_EQ(Form->ControlEngine->ActiveControl(), Form->Pwd);
  EXPECT_TRUE(Form->Pwd->Focused());
  // The list was not cleared beforehand, so this also shows that no other focus change was tracked
  // since the test began.
  EXPECT_EQ(FocusEvents, (std::vector<AtkObject*>{Of(Form->Pwd)}));
}

TEST_F(AccessibilityTest, TheClickActionOpensTheMessageBoxWhichIsExposed) {
  ClickInto(Form->Txt);
  Headless::Type(u"Tom");
  Headless::RunUntilIdle();
  AtkAction* Ok = ATK_ACTION(Of(OkButton()));
  ASSERT_EQ(atk_action_get_n_actions(Ok), 1);
  EXPECT_STREQ(atk_action_get_name(Ok, 0), "click");
  std::string BoxName;
  AtkRole BoxRole = ATK_ROLE_INVALID;
  std::vector<std::string> BoxTexts;
  bool Modal = false;
  // The box is modal, so it is examined and closed from a callback queued before the action. The
  // findings are copied into locals because the box is gone by the time they are checked.
  Headless::WhenIdle([&] {
    TCustomForm* Box = Headless::FindForm(Application->Title());
    if (Box == nullptr) return;
    for (AtkObject* Shown : ChildrenOf(atk_get_root())) {
      // The login form is a child of the root as well; matching on the control picks out the
      // message box.
      if (KyAccessibleControlOf(Shown) != Box) continue;
      BoxRole = atk_object_get_role(Shown);
      BoxName = NameOf(Shown);
      Modal = HasState(Shown, ATK_STATE_MODAL);
      for (AtkObject* Child : ChildrenOf(Shown))
        BoxTexts.push_back(NameOf(Child));
    }
    Box->SetModalResult(mrOk);
  });
  ASSERT_TRUE(atk_action_do_action(Ok, 0));
  Headless::RunUntilIdle();
  EXPECT_EQ(BoxRole, ATK_ROLE_ALERT);
  EXPECT_EQ(BoxName, StringToUtf8(Application->Title()));
  EXPECT_TRUE(Modal);
  // The message text comes first, then the button. The password was left empty, so nothing follows
  // its label in the text.
  ASSERT_EQ(BoxTexts.size(), 2u);
  EXPECT_EQ(BoxTexts[0], "用户：Tom\r\n密码：");
  EXPECT_EQ(BoxTexts[1], "OK");
  // The box came and went: the root heard both.
  const std::vector<HeardEvent> RootChanges = EventsOf(atk_get_root(), "children-changed");
  ASSERT_EQ(RootChanges.size(), 2u);
  EXPECT_EQ(RootChanges[0].Detail, "add");
  EXPECT_EQ(RootChanges[1].Detail, "remove");
}

// ---- Deletion from handlers: the tree never shows a deleted control, and an object a client
// still holds answers with nothing.

enum class Victim { Button, Edit, Engine };

TEST_F(AccessibilityTest, ControlsDeletedFromTheirHandlersLeaveTheTree) {
  struct Case {
    const char* Place;
    Victim Deleted;
  };
  const Case Cases[] = {{"the button's click", Victim::Button},
                        {"the box's key press", Victim::Edit},
                        {"the box's key press", Victim::Engine}};
  for (const Case& Row : Cases) {
    SCOPED_TRACE(Row.Place);
    // The previous row deleted a part of this form, so each row starts with a complete new one.
    delete Form;
    Form = NewDemoForm();
    Form->Show();
    Headless::RunUntilIdle();
    TKySkinButton* Button = OkButton();
    TKyCustomEdit* Box = Form->Txt;
    // In the engine row the box is the control that is watched, though the handler deletes the
    // engine and leaves the box alive.
    TControl* Deleted = Row.Deleted == Victim::Button ? static_cast<TControl*>(Button) : Box;
    // The extra reference keeps the accessible object valid after its control is deleted, as with
    // a client that still holds it.
    AtkObject* Held = g_object_ref(Of(Deleted));
    const gint ChildrenBefore = atk_object_get_n_accessible_children(FormObject());
    auto DeleteVictim = [this, &Row, Deleted] {
      if (Row.Deleted == Victim::Engine)
        delete Form->ControlEngine;
      else
        delete Deleted;
    };
    // Building and showing the form sent events of its own; the count of removals below must not
    // include them.
    Events.clear();
    if (Row.Deleted == Victim::Button) {
      Button->SetOnClick([&](TObject*) { DeleteVictim(); });
      ASSERT_TRUE(atk_action_do_action(ATK_ACTION(Held), 0));
    } else {
      // A key press reaches the box only while it has the focus, hence the click before the
      // typing. The handler then deletes its own control, or the engine, while the key is still
      // being handled.
      Box->SetOnKeyPress([&](TObject*, Char&) { DeleteVictim(); });
      ClickInto(Box);
      Headless::Type(u"x");
    }
    Headless::RunUntilIdle();
    std::vector<AtkObject*> Left = ChildrenOf(FormObject());
    if (Row.Deleted == Victim::Engine) {
      // The controls stay on the form without their engine, in the form's order.
      EXPECT_EQ(Left.size(), static_cast<size_t>(ChildrenBefore));
      continue;
    }
    EXPECT_EQ(Left.size(), static_cast<size_t>(ChildrenBefore - 1));
    EXPECT_EQ(std::find(Left.begin(), Left.end(), Held), Left.end());
    EXPECT_TRUE(HasState(Held, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_object_get_parent(Held), nullptr);
    EXPECT_EQ(atk_object_get_n_accessible_children(Held), 0);
    // Starts from 1 so that the zero width must have been written by the call.
    gint X = 1, Y = 1, Width = 1, Height = 1;
    atk_component_get_extents(ATK_COMPONENT(Held), &X, &Y, &Width, &Height, ATK_XY_SCREEN);
    EXPECT_EQ(Width, 0);
    // Which interfaces the held object has depends on the row, so text and action are each asked
    // for where present.
    if (ATK_IS_TEXT(Held)) {
      EXPECT_EQ(TextOf(Held), "");
    }
    if (ATK_IS_ACTION(Held)) {
      EXPECT_FALSE(atk_action_do_action(ATK_ACTION(Held), 0));
    }
    EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(Held)));
    const std::vector<HeardEvent> Removals = EventsOf(FormObject(), "children-changed");
    // Exactly one removal: the deletion must be neither missed nor announced twice.
    ASSERT_EQ(Removals.size(), 1u);
    EXPECT_EQ(Removals[0].Detail, "remove");
    g_object_unref(Held);
  }
}

TEST_F(AccessibilityTest, AFormDeletedFromAHandlerLeavesTheRoot) {
  AtkObject* Held = g_object_ref(FormObject());
  OkButton()->SetOnClick([this](TObject*) {
    delete Form;
    // The fixture still refers to Form after the handler, so the pointer must not be left at the
    // deleted object.
    Form = nullptr;
  });
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(Of(OkButton())), 0));
  Headless::RunUntilIdle();
  EXPECT_TRUE(ChildrenOf(atk_get_root()).empty());
  EXPECT_TRUE(HasState(Held, ATK_STATE_DEFUNCT));
  EXPECT_EQ(atk_object_get_n_accessible_children(Held), 0);
  g_object_unref(Held);
}

TEST_F(AccessibilityTest, ControlsMadeLaterAreAnnounced) {
  auto* Extra = new TKySkinButton(Form);
  Extra->SetCaption(u"&Help");
  // The new button is expected to be announced once, as the form's last child, although its
  // caption was set before it joined the engine.
  Extra->SetControlEngine(Form->ControlEngine);
  Headless::RunUntilIdle();
  const std::vector<HeardEvent> Added = EventsOf(FormObject(), "children-changed");
  ASSERT_EQ(Added.size(), 1u);
  EXPECT_EQ(Added[0].Detail, "add");
  EXPECT_EQ(ChildrenOf(FormObject()).back(), Of(Extra));
  EXPECT_EQ(NameOf(Of(Extra)), "Help");
  Events.clear();
  // Moves the accelerator mark and adds a word. The spoken name goes from "Help" to "Help me", and
  // one property-change event must tell of it.
  Extra->SetCaption(u"Help &me");
  Headless::RunUntilIdle();
  EXPECT_EQ(EventsOf(Of(Extra), "property-change").size(), 1u);
  EXPECT_EQ(NameOf(Of(Extra)), "Help me");
}

}  // namespace
