// The engine and the windowless control base, driven through real input on offscreen windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/KySkinEngine.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WinApi.h"
#include "platform/backends/headless/Headless.h"
#include "support/EngineHost.h"

namespace {

// Injected headless input runs through a real form, and each result is read from where it lands:
// HostLog for messages that got past the engine to the form's own procedure, ControlLog for what
// reached the attached ProbeControl instances. A named message missing from HostLog was therefore
// stopped on the way. Input takes effect once the message loop runs, so Headless::RunUntilIdle
// comes between an injected action and its checks. Both logs accumulate, so tests clear them after
// preparatory clicks to count just the action that follows. The text below is compared exactly
// with the exception message, so its spelling has to match the engine's.
const String kParentRule = u"Control's Parent must as same as ControlEngine's TagretControl";

// The empty string means "do not record": the fixture's host procedure skips such messages. Adding
// a case here adds entries to HostLog and can break tests that compare the whole log.
std::string MessageName(UINT Msg) {
  switch (Msg) {
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case CM_MOUSEWHEEL: return "CM_MOUSEWHEEL";
    case CM_DIALOGKEY: return "CM_DIALOGKEY";
    case CM_DIALOGCHAR: return "CM_DIALOGCHAR";
    case CM_WANTSPECIALKEY: return "CM_WANTSPECIALKEY";
    default: return "";
  }
}

// A windowless control that records what reaches it and can be told to consume keys.
class ProbeControl : public TKySkinControl {
 public:
  using TKySkinControl::TKySkinControl;
  // Not owned, and null turns recording off. Controls of one test share a log so that the order of
  // events between them can be compared; Tag tells them apart.
  std::vector<std::string>* Log = nullptr;
  std::string Tag;
  Word ConsumeKey = 0;  // KeyDown sets this key to 0
  LRESULT SpecialKeyAnswer = 0;
  bool HandleWheel = false;
  // Starts at a point outside the client area, so a wheel that never arrived cannot pass for one
  // at a real position.
  TPoint LastWheelPos{-1, -1};
  bool ThrowOnPaint = false;
  int Paints = 0;
  TKyControlEngine* EngineSeenAtSetFocus = nullptr;
  // Overwritten by each focus message, so it holds what was active during the latest one, not a
  // history.
  TKySkinControl* ActiveSeenAtFocusChange = nullptr;

  // Focus messages are recorded and still passed to the base, which does the real work.
  // CM_WANTSPECIALKEY is answered here and never reaches the base, so the test alone decides what
  // the engine gets back.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) {
      // The lparam tells the causes apart: the tests expect 1 for focus moved by a mouse press and
      // 0 for Tab or a focus change of the host.
      Record(MessageName(Message.Msg) + " lparam=" + std::to_string(Message.LParam));
      // Sampled before the base sees the message, which shows whether the engine changed its
      // active control before or after sending it. The engine can be null on a detached control.
      ActiveSeenAtFocusChange =
          ControlEngine() != nullptr ? ControlEngine()->ActiveControl() : nullptr;
    }
    if (Message.Msg == CM_WANTSPECIALKEY) {
      Record("CM_WANTSPECIALKEY");
      Message.Result = SpecialKeyAnswer;
      return;
    }
    TKySkinControl::Dispatch(Message);
  }
  void PaintSkin() override {
    // Counted before the possible throw, so a failed paint counts as well.
    ++Paints;
    if (ThrowOnPaint) throw Exception(u"paint failed");
    TKySkinControl::PaintSkin();
  }

 protected:
  // The key is logged before it is zeroed, so a consumed Down key still shows its original code.
  // Zeroing Key is how a handler marks it as consumed. With the default ConsumeKey of 0 nothing
  // changes.
  void KeyDown(Word& Key, TShiftState Shift) override {
    Record("KeyDown " + std::to_string(Key));
    if (Key == ConsumeKey) Key = 0;
    TKySkinControl::KeyDown(Key, Shift);
  }
  void KeyUp(Word& Key, TShiftState Shift) override {
    Record("KeyUp " + std::to_string(Key));
    TKySkinControl::KeyUp(Key, Shift);
  }
  void KeyPress(Char& Key) override {
    Record("KeyPress " + std::to_string(Key));
    TKySkinControl::KeyPress(Key);
  }
  // With HandleWheel set, the base is not called at all; otherwise the base decides, and that is
  // the path on which the form can be offered the wheel.
  bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override {
    Record("Wheel " + std::to_string(WheelDelta));
    LastWheelPos = MousePos;
    return HandleWheel || TKySkinControl::DoMouseWheel(Shift, WheelDelta, MousePos);
  }

 private:
  void Record(const std::string& What) {
    if (Log != nullptr) Log->push_back(Tag + ": " + What);
  }
};

// A shown 228 x 128 host form whose own procedure records what the engine passes on to it.
class EngineTest : public testing::Test {
 protected:
  // The recording procedure has to be installed before the engine is hooked. The engine then saves
  // it as the host's own procedure, and it sees just what the engine passes on. Installed
  // afterwards, it would sit in front of the engine and log messages the engine goes on to
  // consume.
  void SetUp() override {
    Headless::Use();
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 228, 128);
    Form->SetPosition(poDesktopCenter);
    // Copied into the lambda because WindowProc is replaced on the next line; calling through the
    // member would make the lambda call itself.
    TWndMethod Own = Form->WindowProc;
    Form->WindowProc = [this, Own](TMessage& Message) {
      // The log keeps only the messages MessageName names.
      if (std::string Name = MessageName(Message.Msg); !Name.empty()) HostLog.push_back(Name);
      Own(Message);
    };
    Engine = HookNewEngine(Form);
    Form->Show();
    Headless::RunUntilIdle();
    // Exceptions that escape a message handler end up here, so tests can check them after the loop
    // has carried on.
    Application->SetOnException(
        [this](TObject*, const Exception& E) { Reported.push_back(E.Message()); });
  }
  // The exception handler captures this fixture, so it is removed before the fixture goes away.
  // Engine is not touched here, which lets a test delete it without resetting the pointer.
  void TearDown() override {
    Application->SetOnException(nullptr);
    delete Form;
  }

  // No parent is set, because attaching makes the host the parent. Log is assigned before
  // attaching so that nothing sent during the attachment is missed. Call order matters: a later
  // control goes in front and comes later in Tab order.
  ProbeControl* AddControl(const std::string& Tag, TRect Bounds) {
    auto* Control = new ProbeControl(Form);
    Control->Tag = Tag;
    Control->Log = &ControlLog;
    Control->SetControlEngine(Engine);
    Control->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
    return Control;
  }
  void ClickAt(TPoint P) {
    Headless::Click(Form, P);
    Headless::RunUntilIdle();
  }
  void Tap(Word Key) {
    Headless::Tap(Key);
    Headless::RunUntilIdle();
  }
  size_t HostCount(const std::string& N) const {
    return std::count(HostLog.begin(), HostLog.end(), N);
  }

  TForm* Form = nullptr;
  TKyControlEngine* Engine = nullptr;
  std::vector<std::string> HostLog;
  std::vector<std::string> ControlLog;
  std::vector<String> Reported;
};

TEST_F(EngineTest, AttachingWithoutParentMakesTheHostTheParentAndPutsTheControlInFront) {
  ProbeControl* First = AddControl("a", Bounds(0, 0, 10, 10));
  ProbeControl* Second = AddControl("b", Bounds(0, 0, 10, 10));
  EXPECT_EQ(First->Parent(), Form);
  ASSERT_EQ(Engine->Controls().Count(), 2);
  // The end of the list is the front, so the newest control has the highest index.
  EXPECT_EQ(Engine->Controls()[1], Second);
  Second->SetControlEngine(Engine);  // the same engine again adds nothing
  EXPECT_EQ(Engine->Controls().Count(), 2);
}

TEST_F(EngineTest, AttachingAControlParentedToTheHostKeepsItsParent) {
  auto* Control = new ProbeControl(Form);
  Control->SetParent(Form);
  Control->SetControlEngine(Engine);
  EXPECT_EQ(Control->Parent(), Form);
  EXPECT_EQ(Engine->Controls().IndexOf(Control), 0);
}

// The rule is enforced on attaching and on reparenting, with different leftovers. A failed attach
// still leaves the engine reference set, while a failed SetParent leaves the old parent in place.
TEST_F(EngineTest, ParentRuleThrowsFromBothPlacesAndLeavesTheDocumentedState) {
  TForm Other(nullptr);
  auto* Control = new ProbeControl(Form);
  Control->SetParent(&Other);
  try {
    Control->SetControlEngine(Engine);
    FAIL() << "attaching under another parent must throw";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), kParentRule);
  }
  // It refers to the engine but has not joined its list, and keeps its parent.
  EXPECT_EQ(Control->ControlEngine(), Engine);
  EXPECT_EQ(Engine->Controls().IndexOf(Control), -1);
  EXPECT_EQ(Control->Parent(), &Other);
  delete Control;

  ProbeControl* Attached = AddControl("a", Bounds(0, 0, 10, 10));
  try {
    Attached->SetParent(&Other);
    FAIL() << "an attached control may not move to another window";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), kParentRule);
  }
  EXPECT_EQ(Attached->Parent(), Form);
  Attached->SetParent(nullptr);  // always allowed
  EXPECT_EQ(Attached->Parent(), nullptr);
}

// After the failed attach the control holds a reference to the engine without being in Controls(),
// so an engine that cleared references through that list alone would leave this one dangling.
TEST_F(EngineTest, FailedAttachForgetsTheEngineWhenTheEngineGoesFirst) {
  TForm Other(nullptr);
  auto* Control = new ProbeControl(Form);
  Control->SetParent(&Other);
  EXPECT_THROW(Control->SetControlEngine(Engine), Exception);
  delete Engine;
  Engine = nullptr;
  EXPECT_EQ(Control->ControlEngine(), nullptr);
  delete Control;  // reads no freed engine
}

// Two engines hooked on one host, in either order of deletion: each unhooks only itself, the
// other keeps routing, and with both gone the host's own procedure has every message again.
TEST_F(EngineTest, EachEngineOfAChainOnOneHostUnhooksOnlyItself) {
  for (const bool FirstGoesFirst : {true, false}) {
    SCOPED_TRACE(FirstGoesFirst ? "first hooked deleted first" : "last hooked deleted first");
    auto* Second = HookNewEngine(Form);
    auto* Control = new ProbeControl(Form);
    Control->Log = &ControlLog;
    Control->Tag = "b";
    Control->SetControlEngine(Second);
    Control->SetBounds(0, 0, 40, 20);
    // The press makes the control active in Second. Engine has no controls here, so it never has
    // an active one to route to.
    ClickAt({5, 5});
    ASSERT_EQ(Second->ActiveControl(), Control);

    // When Engine goes first, Second survives and key 65 reaches "b". When Second goes first, its
    // control is detached and Engine has nothing to route to, so the key arrives at the host once.
    TKyControlEngine* Survivor = FirstGoesFirst ? Second : Engine;
    delete (FirstGoesFirst ? Engine : Second);
    ControlLog.clear();
    HostLog.clear();
    Tap('A');
    if (Survivor == Second) {
      EXPECT_NE(std::find(ControlLog.begin(), ControlLog.end(), "b: KeyDown 65"), ControlLog.end())
          << "the remaining engine still routes to its control";
    } else {
      EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u) << "the remaining engine has no active control";
    }
    delete Survivor;
    HostLog.clear();
    ControlLog.clear();
    Tap('A');
    EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u) << "the host's own procedure is back";
    // Each round creates its own control, and both engines are gone by now. The next round, or the
    // rest of the fixture, starts again with one freshly hooked engine.
    delete Control;
    Engine = HookNewEngine(Form);
  }
}

TEST_F(EngineTest, DetachingKeepsTheParentAndClearsTheActiveControl) {
  ProbeControl* Control = AddControl("a", Bounds(10, 10, 20, 20));
  ClickAt({15, 15});
  ASSERT_EQ(Engine->ActiveControl(), Control);
  Control->SetControlEngine(nullptr);
  EXPECT_EQ(Control->Parent(), Form);
  EXPECT_EQ(Engine->Controls().Count(), 0);
  EXPECT_EQ(Engine->ActiveControl(), nullptr);
  HostLog.clear();
  Tap('A');
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u) << "with no active control keys reach the host";
}

// The expected order is kill to the old control, change of the active control, then set to the new
// one. Both messages carry lparam 1 because a mouse press caused them.
TEST_F(EngineTest, MousePressTransfersFocusKillChangeSet) {
  ProbeControl* A = AddControl("a", Bounds(0, 0, 50, 20));
  ProbeControl* B = AddControl("b", Bounds(0, 30, 50, 20));
  ClickAt({5, 5});
  EXPECT_EQ(ControlLog, (std::vector<std::string>{"a: WM_SETFOCUS lparam=1"}));
  EXPECT_EQ(A->ActiveSeenAtFocusChange, A);

  ControlLog.clear();
  ClickAt({5, 5});
  EXPECT_TRUE(ControlLog.empty()) << "a press on the active control sends no focus messages";

  ClickAt({5, 35});
  EXPECT_EQ(ControlLog,
            (std::vector<std::string>{"a: WM_KILLFOCUS lparam=1", "b: WM_SETFOCUS lparam=1"}));
  // The kill message rewrote this field. Had the engine changed the active control first, it would
  // hold B.
  EXPECT_EQ(A->ActiveSeenAtFocusChange, A) << "kill comes before the change";
  EXPECT_EQ(B->ActiveSeenAtFocusChange, B) << "set comes after the change";
  EXPECT_TRUE(B->Focused());
  EXPECT_FALSE(A->Focused());
}

// Starting at c, the last of three, Tab wraps to a. Shift+Tab then goes on to b instead of back to
// c, since both move forward through the list.
TEST_F(EngineTest, TabMovesForwardInListOrderAndWrapsShiftTabToo) {
  AddControl("a", Bounds(0, 0, 50, 20));
  AddControl("b", Bounds(0, 30, 50, 20));
  ProbeControl* C = AddControl("c", Bounds(0, 60, 50, 20));
  ClickAt({5, 65});
  ControlLog.clear();
  Tap(VK_TAB);
  Headless::Chord({VK_LSHIFT}, VK_TAB);
  Headless::RunUntilIdle();
  std::vector<std::string> Focus;
  // Tab also produces key entries in the log; they are filtered out because just the focus order
  // matters here.
  for (const auto& Line : ControlLog)
    if (Line.find("FOCUS") != std::string::npos) Focus.push_back(Line);
  EXPECT_EQ(Focus,
            (std::vector<std::string>{"c: WM_KILLFOCUS lparam=0", "a: WM_SETFOCUS lparam=0",
                                      "a: WM_KILLFOCUS lparam=0", "b: WM_SETFOCUS lparam=0"}));
  EXPECT_EQ(C->ActiveSeenAtFocusChange, C)
      << "Tab sets the focus before it changes the active control";
  EXPECT_EQ(Engine->ActiveControl(), Engine->Controls()[1]);
}

TEST_F(EngineTest, TabWithOneControlKillsAndSetsItAndKeepsItActive) {
  ProbeControl* Only = AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  ControlLog.clear();
  // Only the press is injected before the comparison, as a full tap would add a KeyUp entry. The
  // special-key question comes first; its answer of 0 lets the focus move, and the control still
  // receives Tab as a key and as character 9.
  Headless::KeyDown(VK_TAB);
  Headless::RunUntilIdle();
  EXPECT_EQ(ControlLog,
            (std::vector<std::string>{"a: CM_WANTSPECIALKEY", "a: WM_KILLFOCUS lparam=0",
                                      "a: WM_SETFOCUS lparam=0", "a: KeyDown 9", "a: KeyPress 9"}));
  EXPECT_EQ(Engine->ActiveControl(), Only);
  // Releases Tab so that it does not stay held down after the test.
  Headless::KeyUp(VK_TAB);
  Headless::RunUntilIdle();
}

TEST_F(EngineTest, ConsumedKeyNeverReachesTheHostButItsCuesUpdate) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  Control->ConsumeKey = VK_DOWN;
  ClickAt({5, 5});
  // The focus cue has to be hidden at the start, otherwise the last check would prove nothing.
  ASSERT_TRUE(Form->UIState().Contains(uisHideFocus));
  HostLog.clear();
  Tap(VK_DOWN);
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 0u);
  EXPECT_EQ(HostCount("WM_KEYUP"), 1u) << "the release was not consumed";
  // The cue state changed although the host never received WM_KEYDOWN, so showing the cues cannot
  // depend on the key being passed on.
  EXPECT_FALSE(Form->UIState().Contains(uisHideFocus));
}

// The whole host log is compared, so a message delivered twice fails just as a missing one does.
// The key code is 65 for 'A', while the typed character is 97 for 'a'.
TEST_F(EngineTest, UnconsumedKeyReachesTheHostExactlyOnce) {
  AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  int HostKeyDowns = 0;
  Form->SetOnKeyDown([&](TObject*, Word& Key, TShiftState) { HostKeyDowns += Key == 'A'; });
  HostLog.clear();
  Headless::KeyDown('A');
  Headless::Type(u"a");
  Headless::KeyUp('A');
  Headless::RunUntilIdle();
  // The dialog character went to the control, which is not clicked by 'a'.
  EXPECT_EQ(HostLog, (std::vector<std::string>{"WM_KEYDOWN", "WM_CHAR", "WM_KEYUP"}));
  EXPECT_EQ(HostKeyDowns, 1);
  EXPECT_EQ(ControlLog, (std::vector<std::string>{"a: WM_SETFOCUS lparam=1", "a: KeyDown 65",
                                                  "a: KeyPress 97", "a: KeyUp 65"}));
}

// Attaching a control does not make it active. Until a press or Tab does so, keys pass by the
// attached control.
TEST_F(EngineTest, KeysBeforeAnyControlIsActiveReachOnlyTheHost) {
  AddControl("a", Bounds(0, 0, 50, 20));
  HostLog.clear();
  Tap('A');
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u);
  EXPECT_TRUE(ControlLog.empty());
}

TEST_F(EngineTest, DialogKeysStopAtTheActiveControl) {
  AddControl("a", Bounds(0, 0, 50, 20));
  int DefaultButtonRuns = 0;
  Form->SetOnKeyDown(
      [&](TObject*, Word& Key, TShiftState) { DefaultButtonRuns += Key == VK_RETURN; });
  // The control is attached but not yet active, so this first Return serves as the contrast to the
  // taps after the click.
  Tap(VK_RETURN);
  EXPECT_EQ(HostCount("CM_DIALOGKEY"), 1u) << "with no active control the host handles dialog keys";
  ClickAt({5, 5});
  HostLog.clear();
  Tap(VK_RETURN);
  Tap(VK_ESCAPE);
  EXPECT_EQ(HostCount("CM_DIALOGKEY"), 0u);
  EXPECT_EQ(HostCount("CM_DIALOGCHAR"), 0u);
}

TEST_F(EngineTest, WantSpecialKeyStopsOnlyOnAnAnswerOfExactlyOne) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  struct Case {
    LRESULT Answer;
    size_t HostSees;
  };
  // Only 1 keeps the question from the host. The values 2 and -1 show that the test is for
  // equality with 1, not for a nonzero or positive answer.
  for (Case C : {Case{1, 0}, Case{0, 1}, Case{2, 1}, Case{-1, 1}}) {
    SCOPED_TRACE(C.Answer);
    Control->SpecialKeyAnswer = C.Answer;
    HostLog.clear();
    Tap(VK_LEFT);
    EXPECT_EQ(HostCount("CM_WANTSPECIALKEY"), C.HostSees);
  }
}

// Routing follows the pointer, not the active control: nothing has been clicked here. "pwd" covers
// x 74 to 204 and y 42 to 62, so (100, 50) hits it, while (30, 20) lies left of both controls.
TEST_F(EngineTest, WheelGoesToTheControlUnderThePointerInHostClientCoordinates) {
  AddControl("txt", Bounds(74, 11, 131, 21));
  ProbeControl* Pwd = AddControl("pwd", Bounds(74, 42, 131, 21));
  HostLog.clear();
  Headless::Wheel(Form, {100, 50}, 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(ControlLog, (std::vector<std::string>{"pwd: Wheel 120"}));
  // Relative to the control this point would be (26, 8), so the check tells the two coordinate
  // systems apart.
  EXPECT_EQ(Pwd->LastWheelPos, (TPoint{100, 50}));
  // The control did not handle the wheel, yet the raw message still does not go on to the host;
  // the form hears of it through its wheel event instead, as the next test shows.
  EXPECT_EQ(HostCount("WM_MOUSEWHEEL"), 0u);

  ControlLog.clear();
  Headless::Wheel(Form, {30, 20}, -1);
  Headless::RunUntilIdle();
  EXPECT_TRUE(ControlLog.empty());
  EXPECT_EQ(HostCount("WM_MOUSEWHEEL"), 1u) << "over no control the wheel goes on to the host";
}

TEST_F(EngineTest, UnhandledWheelIsOfferedToTheForm) {
  AddControl("a", Bounds(0, 0, 50, 20));
  int FormWheels = 0;
  Form->SetOnMouseWheel([&](TObject*, TShiftState, int32_t, TPoint, bool& Handled) {
    ++FormWheels;
    Handled = true;
  });
  Headless::Wheel(Form, {5, 5}, 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(FormWheels, 1);
}

TEST_F(EngineTest, OverlappingControlsTheFrontMostGetsTheWheelAndZOrderKeepsTheListInStep) {
  ProbeControl* Back = AddControl("back", Bounds(0, 0, 50, 50));
  ProbeControl* Front = AddControl("front", Bounds(20, 20, 50, 50));
  // The back control covers 0 to 49 on both axes and the front one 20 to 69, so (30, 30) lies in
  // both and the later list entry wins.
  EXPECT_EQ(Engine->FindControlAtPoint({30, 30}), Front);
  EXPECT_EQ(Engine->FindControlAtPoint({70, 70}), nullptr) << "right and bottom edges are outside";
  EXPECT_EQ(Engine->FindControlAtPoint({69, 69}), Front);
  Front->SendToBack();
  // Changing the z-order has to reorder both the engine's list and the form's own child list. Hit
  // testing would otherwise pick a control that is no longer drawn in front.
  EXPECT_EQ(Engine->Controls()[0], Front);
  EXPECT_EQ(Form->Controls(0), Front);
  Headless::Wheel(Form, {30, 30}, 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(ControlLog, (std::vector<std::string>{"back: Wheel 120"}));
  Front->BringToFront();
  EXPECT_EQ(Engine->Controls()[1], Front);
  EXPECT_EQ(Engine->FindControlAtPoint({30, 30}), Front);
  (void)Back;
}

TEST_F(EngineTest, LockFlagPassesKeysStraightToTheHost) {
  AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  // There is an active control, so without the flag this key would go to it instead of the host.
  Engine->LockMsgToTargControl = true;
  HostLog.clear();
  ControlLog.clear();
  Tap('A');
  Engine->LockMsgToTargControl = false;
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u);
  EXPECT_TRUE(ControlLog.empty());
}

TEST_F(EngineTest, KeysWhileTheHostIsNotFocusedGoToTheHost) {
  AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  Headless::Deactivate(Form);
  Headless::RunUntilIdle();
  ASSERT_FALSE(Form->Focused());
  ControlLog.clear();
  HostLog.clear();
  // Sent straight to the window procedure, because injected keyboard input would not go to a form
  // without focus.
  Form->Perform(WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u);
  EXPECT_TRUE(ControlLog.empty());
}

// Being active and being focused are separate. Losing the host's focus clears Focused() but keeps
// the active control, which is how the engine knows where to send WM_SETFOCUS when the host is
// activated again.
TEST_F(EngineTest, HostFocusChangesReachTheActiveControlFirst) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  ControlLog.clear();
  Headless::Deactivate(Form);
  Headless::RunUntilIdle();
  EXPECT_FALSE(Control->Focused());
  EXPECT_EQ(Engine->ActiveControl(), Control) << "the control stays active";
  Headless::Activate(Form);
  Headless::RunUntilIdle();
  EXPECT_EQ(ControlLog,
            (std::vector<std::string>{"a: WM_KILLFOCUS lparam=0", "a: WM_SETFOCUS lparam=0"}));
  EXPECT_TRUE(Control->Focused());
}

TEST_F(EngineTest, LeftPressOnEmptySpaceGivesTheHostTheFocus) {
  Headless::Deactivate(Form);
  Headless::RunUntilIdle();
  ASSERT_FALSE(Form->Focused());
  ClickAt({200, 100});
  EXPECT_TRUE(Form->Focused());
}

// The press, the character and the release are injected separately. The click replaces the
// character, so no "KeyPress 32" appears between the two key entries. Alt+G matches the
// accelerator in "&Go" and brings the count from 1 to 2.
TEST_F(EngineTest, SpaceAndAcceleratorClickTheActiveControl) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  Control->SetCaption(u"&Go");
  int Clicks = 0;
  Control->SetOnClick([&](TObject*) { ++Clicks; });
  ClickAt({5, 5});
  Clicks = 0;  // the base control keeps the platform's click on release
  ControlLog.clear();
  Headless::KeyDown(VK_SPACE);
  Headless::Type(u" ");
  Headless::KeyUp(VK_SPACE);
  Headless::RunUntilIdle();
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(ControlLog, (std::vector<std::string>{"a: KeyDown 32", "a: KeyUp 32"}))
      << "a clicked space does not arrive as a character";
  Headless::Chord({VK_LMENU}, 'G');
  Headless::RunUntilIdle();
  EXPECT_EQ(Clicks, 2);

  Control->SetEnabled(false);
  Headless::Type(u" ");
  Headless::RunUntilIdle();
  EXPECT_EQ(Clicks, 2) << "a disabled control is not clicked";
}

TEST_F(EngineTest, BaseControlPaintsRedAndPaintWithoutContextPaintsNothing) {
  ProbeControl* Control = AddControl("a", Bounds(10, 10, 30, 20));
  Headless::RunUntilIdle();
  // The control starts at (10, 10) and is 30 by 20, so (39, 29) is its last pixel and x = 40
  // already shows the form's background.
  EXPECT_EQ(Headless::Pixel(Form, 10, 10), clRed);
  EXPECT_EQ(Headless::Pixel(Form, 39, 29), clRed);
  EXPECT_EQ(Headless::Pixel(Form, 40, 29), ColorToRGB(clBtnFace));
  const int Before = Control->Paints;
  // A WPARAM of 0 carries no device context, and the unchanged count shows that PaintSkin is not
  // even called.
  Control->Perform(WM_PAINT, 0, 0);
  EXPECT_EQ(Control->Paints, Before);
}

TEST_F(EngineTest, PaintSkinThatThrowsLeavesTheCanvasUnboundAndReachesTheHandler) {
  ProbeControl* Control = AddControl("a", Bounds(10, 10, 30, 20));
  Control->ThrowOnPaint = true;
  Control->Invalidate();
  Headless::RunUntilIdle();
  // Exactly one report means the failed paint was not repeated while the loop ran to idle.
  ASSERT_EQ(Reported, (std::vector<String>{u"paint failed"}));
  // The canvas has to be released on the exception path too; a leftover handle or lock would carry
  // over into the next paint.
  EXPECT_FALSE(Control->Canvas()->HandleAllocated());
  EXPECT_EQ(Control->Canvas()->LockCount(), 0);
  Control->ThrowOnPaint = false;
  Control->Invalidate();
  Headless::RunUntilIdle();
  EXPECT_EQ(Headless::Pixel(Form, 10, 10), clRed) << "the loop goes on painting";
}

TEST_F(EngineTest, HostHandlerThatThrowsDoesNotLeaveRoutingLocked) {
  AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  Form->SetOnKeyDown([](TObject*, Word&, TShiftState) { throw Exception(u"host failed"); });
  Tap('A');
  EXPECT_EQ(Reported, (std::vector<String>{u"host failed"}));
  // A flag left set would send later keys past the active control to the host, so it has to be
  // cleared even when the host's handler throws.
  EXPECT_FALSE(Engine->LockMsgToTargControl);
}

// Each of these would use freed memory if the engine or a control kept its reference.
TEST_F(EngineTest, DeletedControlLeavesItsEngine) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  delete Control;
  EXPECT_EQ(Engine->Controls().Count(), 0);
  EXPECT_EQ(Engine->ActiveControl(), nullptr);
  HostLog.clear();
  Tap('A');
  // The point was inside the deleted control, so a stale list entry would be hit here; the key
  // before it tests the active reference in the same way.
  Headless::Wheel(Form, {5, 5}, 1);
  Headless::RunUntilIdle();
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u);
  EXPECT_EQ(HostCount("WM_MOUSEWHEEL"), 1u);
}

TEST_F(EngineTest, DeletedEngineDetachesItsControlsAndRestoresTheHost) {
  ProbeControl* Control = AddControl("a", Bounds(0, 0, 50, 20));
  ClickAt({5, 5});
  delete Engine;
  EXPECT_EQ(Control->ControlEngine(), nullptr);
  // Losing the engine detaches the control but leaves it a child of the form.
  EXPECT_EQ(Control->Parent(), Form);
  HostLog.clear();
  ControlLog.clear();
  Tap('A');
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u);
  EXPECT_TRUE(ControlLog.empty());
  ClickAt({5, 5});  // a press on a detached control changes nothing
}

TEST_F(EngineTest, MovingBetweenHostsRestoresTheFirstAndHooksTheSecondOnce) {
  TForm Second(nullptr);
  int SecondOwn = 0;
  // This replaces the form's procedure without calling the old one, so the counter sees each
  // message that gets past the engine and nothing else happens to it.
  Second.WindowProc = [&](TMessage&) { ++SecondOwn; };
  Engine->SetTagretControl(&Second);
  // The repeated call must have no effect. A second hook would save the engine's own procedure as
  // the host's, and messages would be passed back to the engine.
  Engine->SetTagretControl(&Second);
  HostLog.clear();
  Form->Perform(WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(HostCount("WM_KEYDOWN"), 1u) << "the first host has its own procedure back";
  Second.Perform(WM_NULL, 0, 0);
  EXPECT_EQ(SecondOwn, 1) << "hooked once: the saved procedure is the host's own";
  // Second is a local and is destroyed at the end of this test, before the fixture's teardown, so
  // the engine is unhooked from it while it still exists.
  Engine->SetTagretControl(nullptr);
}

// This stands outside the fixture because the host must die before the engine. The engine gets a
// null owner, so the test itself deletes it afterwards.
TEST(EngineHostLifetime, DeletedHostIsForgotten) {
  Headless::Use();
  auto* Engine = new TKyControlEngine(nullptr);
  auto* Host = new TForm(nullptr);
  Engine->SetTagretControl(Host);
  delete Host;
  EXPECT_EQ(Engine->TagretControl(), nullptr);
  // With the host gone no window can deliver a message, so one is built by hand and given directly
  // to the engine's procedure.
  TMessage Message{WM_KEYDOWN, 'A', 1, 0};
  Engine->EngineWndProc(Message);  // nothing to pass on to
  delete Engine;                   // and no freed host to restore
}
}  // namespace
