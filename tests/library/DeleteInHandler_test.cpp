// Who deletes whom, from where: a handler deletes the control that received the event, a
// sibling, the engine or the host form, from every key, mouse, wheel, enter/leave, focus, click
// and paint path of the control and of the host form (the focus also as a label's accelerator
// moves it, where the label may be the victim); then the form goes on receiving input.
// Also the control whose attach failed, and several engines hooked on one host.
//
// Every row is a test of its own, which ctest runs in a process of its own, so that one
// AddressSanitizer report fails exactly that row. Run one row by hand with
//   build/asan/tests/DeleteInHandler_test --gtest_filter='*Button_OnMouseUp_Form*'

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "library/KyEdit.h"
#include "library/KySkinButtons.h"
#include "library/KySkinEngine.h"
#include "platform/Clipbrd.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/backends/headless/Headless.h"
#include "support/EngineHost.h"

namespace {

// ---- The places

enum class Place {
  KeyDown,  // the control's virtual key methods
  KeyPress,
  KeyUp,
  OnMouseDown,  // the control's events
  OnMouseUp,
  OnMouseMove,
  OnMouseWheel,
  OnMouseEnter,
  OnMouseLeave,
  SetFocus,  // the control's WM_SETFOCUS and WM_KILLFOCUS, through Dispatch
  KillFocus,
  OnClick,
  PaintSkin,
  FormOnKeyDown,  // the host form's events
  FormOnKeyPress,
  FormOnKeyUp,
  FormOnMouseDown,
  FormOnMouseUp,
  FormOnMouseMove,
  FormOnMouseWheel,
  FormOnMouseEnter,
  FormOnMouseLeave,
  FormOnClick,
  ChangeTyping,  // the edit's OnChange, from each way a person changes its text
  ChangeUndo,
  ChangeRedo,
  ChangePaste,
  ChangeInsertPaste,
  ChangeMiddlePaste,
  ChangeWordDelete,
  ChangeCut,
  ChangeSelText,  // a program's replacement of the selection
  AccelSetFocus,  // WM_SETFOCUS and WM_KILLFOCUS as a label's accelerator moves the focus
  AccelKillFocus,
};

constexpr Place kPlaces[] = {
    Place::KeyDown,          Place::KeyPress,         Place::KeyUp,
    Place::OnMouseDown,      Place::OnMouseUp,        Place::OnMouseMove,
    Place::OnMouseWheel,     Place::OnMouseEnter,     Place::OnMouseLeave,
    Place::SetFocus,         Place::KillFocus,        Place::OnClick,
    Place::PaintSkin,        Place::FormOnKeyDown,    Place::FormOnKeyPress,
    Place::FormOnKeyUp,      Place::FormOnMouseDown,  Place::FormOnMouseUp,
    Place::FormOnMouseMove,  Place::FormOnMouseWheel, Place::FormOnMouseEnter,
    Place::FormOnMouseLeave, Place::FormOnClick,
};

constexpr Place kChangePlaces[] = {
    Place::ChangeTyping,     Place::ChangeUndo,        Place::ChangeRedo,
    Place::ChangePaste,      Place::ChangeInsertPaste, Place::ChangeMiddlePaste,
    Place::ChangeWordDelete, Place::ChangeCut,         Place::ChangeSelText,
};

const char* PlaceName(Place P) {
  switch (P) {
    case Place::KeyDown: return "KeyDown";
    case Place::KeyPress: return "KeyPress";
    case Place::KeyUp: return "KeyUp";
    case Place::OnMouseDown: return "OnMouseDown";
    case Place::OnMouseUp: return "OnMouseUp";
    case Place::OnMouseMove: return "OnMouseMove";
    case Place::OnMouseWheel: return "OnMouseWheel";
    case Place::OnMouseEnter: return "OnMouseEnter";
    case Place::OnMouseLeave: return "OnMouseLeave";
    case Place::SetFocus: return "SetFocus";
    case Place::KillFocus: return "KillFocus";
    case Place::OnClick: return "OnClick";
    case Place::PaintSkin: return "PaintSkin";
    case Place::FormOnKeyDown: return "FormOnKeyDown";
    case Place::FormOnKeyPress: return "FormOnKeyPress";
    case Place::FormOnKeyUp: return "FormOnKeyUp";
    case Place::FormOnMouseDown: return "FormOnMouseDown";
    case Place::FormOnMouseUp: return "FormOnMouseUp";
    case Place::FormOnMouseMove: return "FormOnMouseMove";
    case Place::FormOnMouseWheel: return "FormOnMouseWheel";
    case Place::FormOnMouseEnter: return "FormOnMouseEnter";
    case Place::FormOnMouseLeave: return "FormOnMouseLeave";
    case Place::FormOnClick: return "FormOnClick";
    case Place::ChangeTyping: return "ChangeTyping";
    case Place::ChangeUndo: return "ChangeUndo";
    case Place::ChangeRedo: return "ChangeRedo";
    case Place::ChangePaste: return "ChangePaste";
    case Place::ChangeInsertPaste: return "ChangeInsertPaste";
    case Place::ChangeMiddlePaste: return "ChangeMiddlePaste";
    case Place::ChangeWordDelete: return "ChangeWordDelete";
    case Place::ChangeCut: return "ChangeCut";
    case Place::ChangeSelText: return "ChangeSelText";
    case Place::AccelSetFocus: return "AccelSetFocus";
    case Place::AccelKillFocus: return "AccelKillFocus";
  }
  return "?";
}

// Label: the label whose accelerator is being answered.
enum class Victim { Self, Sibling, Engine, Form, Label };
constexpr Victim kVictims[] = {Victim::Self, Victim::Sibling, Victim::Engine, Victim::Form};

const char* VictimName(Victim V) {
  switch (V) {
    case Victim::Self: return "Self";
    case Victim::Sibling: return "Sibling";
    case Victim::Engine: return "Engine";
    case Victim::Form: return "Form";
    case Victim::Label: return "Label";
  }
  return "?";
}

// The plain windowless control clicks through the platform's click bookkeeping; the skin
// button has its own press, release and space-bar rules; the edit (TKyEdit) changes its text
// and calls OnChange in the middle of its key and mouse handling.
enum class Kind { Plain, Button, Edit };

const char* KindName(Kind K) {
  switch (K) {
    case Kind::Plain: return "Plain";
    case Kind::Button: return "Button";
    case Kind::Edit: return "Edit";
  }
  return "?";
}

// The one handler that may strike in a scene: armed for one place, it deletes the victim the
// first time that place is reached on the control under test (or on its host form).
struct Strike {
  Place Where = Place::KeyDown;
  bool Armed = false;
  bool Fired = false;
  TComponent* Target = nullptr;  // the control whose own places count
  std::function<void()> Delete;

  // True when the strike happened now.
  bool At(Place P, const TComponent* On) {
    if (!Armed || P != Where || On != Target) return false;
    Armed = false;
    Fired = true;
    Delete();
    return true;
  }
};

Strike* CurrentStrike = nullptr;

bool StrikeAt(Place P, const TComponent* On) {
  return CurrentStrike != nullptr && CurrentStrike->At(P, On);
}

// A control whose virtual key, focus and paint methods may delete things, as a user's
// descendant might; after a strike it touches nothing of itself unless it still exists.
template <typename Base>
class Striking : public Base {
 public:
  using Base::Base;
  int KeyDowns = 0;
  std::function<void()> OnKeyDownDo;  // runs first in KeyDown; may delete anything

  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) {
      TComponentRef<TComponent> Me(this);
      const bool Set = Message.Msg == WM_SETFOCUS;
      if (!StrikeAt(Set ? Place::SetFocus : Place::KillFocus, this))
        StrikeAt(Set ? Place::AccelSetFocus : Place::AccelKillFocus, this);
      if (!Me.Alive()) return;
    }
    Base::Dispatch(Message);
  }
  void PaintSkin() override {
    TComponentRef<TComponent> Me(this);
    StrikeAt(Place::PaintSkin, this);
    if (Me.Alive()) Base::PaintSkin();
  }

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override {
    ++KeyDowns;
    if (OnKeyDownDo) OnKeyDownDo();
    TComponentRef<TComponent> Me(this);
    StrikeAt(Place::KeyDown, this);
    if (Me.Alive()) Base::KeyDown(Key, Shift);
  }
  void KeyPress(Char& Key) override {
    TComponentRef<TComponent> Me(this);
    StrikeAt(Place::KeyPress, this);
    if (Me.Alive()) Base::KeyPress(Key);
  }
  void KeyUp(Word& Key, TShiftState Shift) override {
    TComponentRef<TComponent> Me(this);
    StrikeAt(Place::KeyUp, this);
    if (Me.Alive()) Base::KeyUp(Key, Shift);
  }
};

using StrikingControl = Striking<TKySkinControl>;
using StrikingButton = Striking<TKySkinButton>;
using StrikingEdit = Striking<TKyEdit>;

// ---- The scene: a shown form, its engine, the control under test and a sibling

constexpr TRect kControlArea{20, 20, 80, 44};
constexpr TRect kSiblingArea{120, 20, 180, 44};
constexpr TPoint kOnControl{40, 30};
constexpr TPoint kOnSibling{140, 30};
constexpr TPoint kEmpty{200, 100};  // on the form, outside both controls
constexpr TRect kLabelArea{20, 60, 80, 76};

class Scene {
 public:
  explicit Scene(Kind K) {
    const EngineHost Host = MakeEngineHost(228, 128);
    Form = Host.Form;
    Engine = Host.Engine;
    Control = Make(K, kControlArea, u"&Go");
    Sibling = Make(K, kSiblingArea, u"&Stop");
    Label = new TLabel(Form);
    Label->SetParent(Form);
    Label->SetBounds(kLabelArea.Left, kLabelArea.Top, kLabelArea.Width(), kLabelArea.Height());
    Label->SetCaption(u"&Name");
    Form->Show();
    Headless::RunUntilIdle();
    FormRef = Form;
    EngineRef = Engine;
    ControlRef = Control;
    SiblingRef = Sibling;
    LabelRef = Label;
  }
  ~Scene() {
    if (TForm* F = FormRef.Get()) delete F;
    // The engine and controls are the form's; an engine the form no longer owns would be here.
    if (TKyControlEngine* E = EngineRef.Get()) delete E;
    Headless::RunUntilIdle();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Deletes the victim if it is still there.
  void DeleteVictim(Victim V) {
    switch (V) {
      case Victim::Self: delete ControlRef.Get(); break;
      case Victim::Sibling: delete SiblingRef.Get(); break;
      case Victim::Engine: delete EngineRef.Get(); break;
      case Victim::Form: delete FormRef.Get(); break;
      case Victim::Label: delete LabelRef.Get(); break;
    }
  }
  bool VictimAlive(Victim V) const {
    switch (V) {
      case Victim::Self: return ControlRef.Alive();
      case Victim::Sibling: return SiblingRef.Alive();
      case Victim::Engine: return EngineRef.Alive();
      case Victim::Form: return FormRef.Alive();
      case Victim::Label: return LabelRef.Alive();
    }
    return false;
  }

  // Wires the form's and the control's events to the strike.
  void WireEvents() {
    TKySkinControl* C = Control;
    C->SetOnMouseDown([C](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      StrikeAt(Place::OnMouseDown, C);
    });
    C->SetOnMouseUp([C](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      StrikeAt(Place::OnMouseUp, C);
    });
    C->SetOnMouseMove(
        [C](TObject*, TShiftState, int32_t, int32_t) { StrikeAt(Place::OnMouseMove, C); });
    C->SetOnMouseWheel(
        [C](TObject*, TShiftState, int32_t, TPoint, bool&) { StrikeAt(Place::OnMouseWheel, C); });
    C->SetOnMouseEnter([C](TObject*) { StrikeAt(Place::OnMouseEnter, C); });
    C->SetOnMouseLeave([C](TObject*) { StrikeAt(Place::OnMouseLeave, C); });
    C->SetOnClick([C](TObject*) { StrikeAt(Place::OnClick, C); });
    if (auto* E = dynamic_cast<TKyEdit*>(C))
      E->SetOnChange([C](TObject*) {
        for (Place P : kChangePlaces)
          if (StrikeAt(P, C)) return;
      });
    // The form's places count for the control under test: the strike's target is the control.
    Form->SetOnKeyDown([C](TObject*, Word&, TShiftState) { StrikeAt(Place::FormOnKeyDown, C); });
    Form->SetOnKeyPress([C](TObject*, Char&) { StrikeAt(Place::FormOnKeyPress, C); });
    Form->SetOnKeyUp([C](TObject*, Word&, TShiftState) { StrikeAt(Place::FormOnKeyUp, C); });
    Form->SetOnMouseDown([C](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      StrikeAt(Place::FormOnMouseDown, C);
    });
    Form->SetOnMouseUp([C](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      StrikeAt(Place::FormOnMouseUp, C);
    });
    Form->SetOnMouseMove(
        [C](TObject*, TShiftState, int32_t, int32_t) { StrikeAt(Place::FormOnMouseMove, C); });
    Form->SetOnMouseWheel([C](TObject*, TShiftState, int32_t, TPoint, bool&) {
      StrikeAt(Place::FormOnMouseWheel, C);
    });
    Form->SetOnMouseEnter([C](TObject*) { StrikeAt(Place::FormOnMouseEnter, C); });
    Form->SetOnMouseLeave([C](TObject*) { StrikeAt(Place::FormOnMouseLeave, C); });
    Form->SetOnClick([C](TObject*) { StrikeAt(Place::FormOnClick, C); });
  }

  // What a user goes on doing afterwards, on whatever is left: every path again.
  void Afterwards() {
    auto Run = [] { Headless::RunUntilIdle(); };
    TForm* F = FormRef.Get();
    if (F == nullptr) return;
    for (TPoint P : {kOnControl, kOnSibling, kEmpty}) {
      if ((F = FormRef.Get()) == nullptr) return;
      Headless::Move(F, P);
      Headless::Click(F, P);
      Headless::Click(F, P, mbRight);
      Headless::Wheel(F, P, -1);
      Run();
      Headless::Tap('A');
      Headless::Type(u"b");
      Headless::Tap(VK_SPACE);
      Headless::Tap(VK_TAB);
      Headless::Chord({VK_LMENU}, 'S');
      Run();
    }
    if ((F = FormRef.Get()) == nullptr) return;
    Headless::Leave(F);
    Headless::Deactivate(F);
    Headless::Activate(F);
    Run();
    if ((F = FormRef.Get()) != nullptr) F->Invalidate();
    Run();
  }

  // The engine's state refers only to what exists.
  void ExpectEngineConsistent() const {
    TKyControlEngine* E = EngineRef.Get();
    if (E == nullptr) return;
    const TKySkinControl* Live[] = {ControlRef.Get(), SiblingRef.Get()};
    auto IsLive = [&](const TKySkinControl* C) {
      return C != nullptr && (C == Live[0] || C == Live[1]);
    };
    if (E->ActiveControl() != nullptr) {
      EXPECT_TRUE(IsLive(E->ActiveControl())) << "the active control was deleted";
      EXPECT_GE(E->Controls().IndexOf(E->ActiveControl()), 0);
    }
    for (TKySkinControl* C : E->Controls()) {
      ASSERT_TRUE(IsLive(C)) << "a deleted control is still in the engine's list";
      EXPECT_EQ(C->ControlEngine(), E);
    }
  }

  TForm* Form;
  TKyControlEngine* Engine;
  TKySkinControl* Control;
  TKySkinControl* Sibling;
  TLabel* Label;  // names no control until a place needs it
  TComponentRef<TForm> FormRef;
  TComponentRef<TKyControlEngine> EngineRef;
  TComponentRef<TKySkinControl> ControlRef, SiblingRef;
  TComponentRef<TLabel> LabelRef;

 private:
  TKySkinControl* Make(Kind K, TRect Area, const String& Caption) {
    TKySkinControl* C = nullptr;
    switch (K) {
      case Kind::Plain: C = new StrikingControl(Form); break;
      case Kind::Button: C = new StrikingButton(Form); break;
      case Kind::Edit: C = new StrikingEdit(Form); break;
    }
    Attach({Form, Engine}, C, Area);
    C->SetCaption(Caption);
    return C;
  }
};

// Brings the scene to the moment before the place is reached, arms the strike, then does what
// reaches the place.
void Reach(Scene& S, Place P, Strike& Armed) {
  TForm* F = S.Form;
  auto Run = [] { Headless::RunUntilIdle(); };
  auto Arm = [&] { Armed.Armed = true; };
  auto Activate = [&] {  // the control becomes active; the host has the focus
    Headless::Click(F, kOnControl);
    Run();
  };
  switch (P) {
    case Place::KeyDown:
    case Place::KeyUp:
    case Place::FormOnKeyDown:
    case Place::FormOnKeyUp:
      Activate();
      Arm();
      Headless::Tap('A');
      break;
    case Place::KeyPress:
    case Place::FormOnKeyPress:
      Activate();
      Arm();
      Headless::Type(u"a");
      break;
    case Place::OnMouseDown:
    case Place::OnClick:
    case Place::SetFocus:
      Headless::Move(F, kOnControl);
      Run();
      Arm();
      Headless::Click(F, kOnControl);
      break;
    case Place::OnMouseUp:
      Headless::Press(F, kOnControl);
      Run();
      Arm();
      Headless::Release(F, kOnControl);
      break;
    case Place::OnMouseMove:
    case Place::OnMouseEnter:
      Headless::Move(F, kEmpty);
      Run();
      Arm();
      Headless::Move(F, kOnControl);
      break;
    case Place::OnMouseLeave:
    case Place::FormOnMouseEnter:
      Headless::Move(F, kOnControl);
      Run();
      Arm();
      Headless::Move(F, kEmpty);
      break;
    case Place::FormOnMouseLeave:
      Headless::Move(F, kEmpty);
      Run();
      Arm();
      Headless::Move(F, kOnControl);
      break;
    case Place::OnMouseWheel:
    case Place::FormOnMouseWheel:  // the control leaves the wheel unhandled: the form gets it
      Headless::Move(F, kOnControl);
      Run();
      Arm();
      Headless::Wheel(F, kOnControl, 1);
      break;
    case Place::KillFocus:
      Activate();
      Arm();
      Headless::Click(F, kOnSibling);
      break;
    case Place::PaintSkin:
      Arm();
      S.Control->Invalidate();
      break;
    case Place::FormOnMouseDown:
    case Place::FormOnClick:
      Headless::Move(F, kEmpty);
      Run();
      Arm();
      Headless::Click(F, kEmpty);
      break;
    case Place::FormOnMouseUp:
      Headless::Press(F, kEmpty);
      Run();
      Arm();
      Headless::Release(F, kEmpty);
      break;
    case Place::FormOnMouseMove:
      Headless::Move(F, {kEmpty.X - 10, kEmpty.Y});
      Run();
      Arm();
      Headless::Move(F, kEmpty);
      break;
    case Place::ChangeTyping:
      Activate();
      Arm();
      Headless::Type(u"a");
      break;
    case Place::ChangeUndo:
    case Place::ChangeRedo:
      Activate();
      Headless::Type(u"ab");
      if (P == Place::ChangeRedo) Headless::Chord({VK_LCONTROL}, 'Z');
      Run();
      Arm();
      Headless::Chord({VK_LCONTROL}, P == Place::ChangeUndo ? 'Z' : 'Y');
      break;
    case Place::ChangePaste:
    case Place::ChangeInsertPaste:
      Clipboard()->SetAsText(u"xy");
      Activate();
      Arm();
      if (P == Place::ChangePaste)
        Headless::Chord({VK_LCONTROL}, 'V');
      else
        Headless::Chord({VK_LSHIFT}, VK_INSERT);
      break;
    case Place::ChangeMiddlePaste:
      Headless::SetPrimarySelectionBytes("xy");
      Headless::Move(F, kOnControl);
      Run();
      Arm();
      Headless::Click(F, kOnControl, mbMiddle);
      break;
    case Place::ChangeWordDelete:
      Activate();
      Headless::Tap(VK_END);
      Run();
      Arm();
      Headless::Chord({VK_LCONTROL}, VK_BACK);
      break;
    case Place::ChangeCut:
      Activate();
      Headless::Chord({VK_LCONTROL}, 'A');
      Run();
      Arm();
      Headless::Chord({VK_LSHIFT}, VK_DELETE);
      break;
    case Place::ChangeSelText:
      Activate();
      Arm();
      dynamic_cast<TKyEdit&>(*S.Control).SetSelText(u"xy");
      break;
    case Place::AccelSetFocus:
      S.Label->SetFocusControl(S.Control);
      Arm();
      Headless::Chord({VK_LMENU}, 'N');
      break;
    case Place::AccelKillFocus:
      Activate();
      S.Label->SetFocusControl(S.Sibling);
      Arm();
      Headless::Chord({VK_LMENU}, 'N');
      break;
  }
  Run();
}

struct Row {
  Kind K;
  Place Where;
  Victim Whom;
};

// Test names carry the row; the parameter prints as the same words.
void PrintTo(const Row& R, std::ostream* Out) {
  *Out << KindName(R.K) << ", " << PlaceName(R.Where) << ", " << VictimName(R.Whom);
}

class DeleteInHandler : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    Headless::Use();
    Application->SetOnException(
        [this](TObject*, const Exception& E) { Reports.push_back(StringToUtf8(E.Message())); });
  }
  void TearDown() override {
    CurrentStrike = nullptr;
    Application->SetOnException(nullptr);
    Headless::Use();
  }
  std::vector<std::string> Reports;
};

TEST_P(DeleteInHandler, TheRestGoesOnWorking) {
  const Row R = GetParam();
  Scene S(R.K);
  Strike Armed;
  Armed.Where = R.Where;
  Armed.Target = S.Control;
  Armed.Delete = [&] { S.DeleteVictim(R.Whom); };
  CurrentStrike = &Armed;
  S.WireEvents();

  Reach(S, R.Where, Armed);
  ASSERT_TRUE(Armed.Fired) << "the input never reached " << PlaceName(R.Where);
  EXPECT_FALSE(S.VictimAlive(R.Whom));
  S.ExpectEngineConsistent();

  S.Afterwards();
  S.ExpectEngineConsistent();
  // The survivors still take input: a control that is left clicks, a form takes keys.
  if (TForm* F = S.FormRef.Get()) {
    int FormKeys = 0;
    F->SetOnKeyPress([&](TObject*, Char&) { ++FormKeys; });
    if (TKyControlEngine* E = S.EngineRef.Get(); E != nullptr && E->ActiveControl() != nullptr)
      E->ActiveControl()->SetControlEngine(nullptr);  // keys then go to the form alone
    Headless::Activate(F);
    Headless::Type(u"z");
    Headless::RunUntilIdle();
    EXPECT_EQ(FormKeys, 1) << "the host form no longer receives its keys";
  }
  EXPECT_TRUE(Reports.empty()) << Reports.front();
}

std::vector<Row> AllRows() {
  std::vector<Row> Rows;
  for (Kind K : {Kind::Plain, Kind::Button, Kind::Edit})
    for (Place P : kPlaces)
      for (Victim V : kVictims)
        Rows.push_back({K, P, V});
  for (Place P : kChangePlaces)
    for (Victim V : kVictims)
      Rows.push_back({Kind::Edit, P, V});
  for (Kind K : {Kind::Plain, Kind::Button, Kind::Edit})
    for (Place P : {Place::AccelSetFocus, Place::AccelKillFocus})
      for (Victim V : {Victim::Self, Victim::Sibling, Victim::Engine, Victim::Form, Victim::Label})
        Rows.push_back({K, P, V});
  return Rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, DeleteInHandler, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<Row>& Info) {
                           return std::string(KindName(Info.param.K)) + "_" +
                                  PlaceName(Info.param.Where) + "_" + VictimName(Info.param.Whom);
                         });

// ---- A control whose attach failed

const String kParentRule = u"Control's Parent must as same as ControlEngine's TagretControl";

// Form A holds the control; the engine is hooked on form B, so the attach breaks the parent
// rule. The control then refers to the engine without being in its list.
struct FailedAttach {
  FailedAttach() {
    auto* A = new TForm(nullptr);
    A->SetBounds(0, 0, 200, 100);
    auto* B = new TForm(nullptr);
    B->SetBounds(0, 0, 200, 100);
    auto* E = HookNewEngine(B);
    auto* C = new StrikingButton(A);
    C->SetParent(A);
    C->SetBounds(kControlArea.Left, kControlArea.Top, kControlArea.Width(), kControlArea.Height());
    A->Show();
    B->Show();
    Headless::RunUntilIdle();
    FormA = A;
    FormB = B;
    Engine = E;
    Control = C;
  }
  ~FailedAttach() {
    delete Control.Get();
    delete FormA.Get();
    delete FormB.Get();
    delete Engine.Get();
    Headless::RunUntilIdle();
  }
  // The attach that throws, with the state it leaves.
  void Attach(TKyControlEngine* E) {
    try {
      Control->SetControlEngine(E);
      ADD_FAILURE() << "the attach did not throw";
    } catch (const Exception& Error) {
      EXPECT_EQ(Error.Message(), kParentRule);
    }
    EXPECT_EQ(Control->ControlEngine(), E);
    EXPECT_EQ(E->Controls().IndexOf(Control.Get()), -1);
    EXPECT_EQ(Control->Parent(), FormA.Get());
  }
  // Input to the control on form A, keys included.
  void Use() {
    if (TForm* F = FormA.Get()) {
      Headless::Activate(F);
      Headless::Click(F, kOnControl);
      Headless::Wheel(F, kOnControl, 1);
      Headless::Tap(VK_SPACE);
      Headless::Tap(VK_TAB);
      Headless::Move(F, kEmpty);
      Headless::RunUntilIdle();
    }
  }

  TComponentRef<TForm> FormA, FormB;
  TComponentRef<TKyControlEngine> Engine;
  TComponentRef<StrikingButton> Control;
};

struct ScriptRow {
  const char* Name;
  std::function<void()> Body;
};

void PrintTo(const ScriptRow& R, std::ostream* Out) {
  *Out << R.Name;
}

std::string ScriptName(const testing::TestParamInfo<ScriptRow>& Info) {
  return Info.param.Name;
}

class HandlerScript : public testing::TestWithParam<ScriptRow> {
 protected:
  void SetUp() override {
    Headless::Use();
    Application->SetOnException(
        [](TObject*, const Exception& E) { ADD_FAILURE() << StringToUtf8(E.Message()); });
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    Headless::Use();
  }
};

TEST_P(HandlerScript, Runs) {
  GetParam().Body();
}

const ScriptRow kFailedAttachRows[] = {
    {"DeleteEngineThenControl",
     [] {
       FailedAttach S;
       S.Attach(S.Engine.Get());
       delete S.Engine.Get();
       EXPECT_EQ(S.Control->ControlEngine(), nullptr) << "the control still refers to the engine";
       delete S.Control.Get();
     }},
    {"DeleteControlThenEngine",
     [] {
       FailedAttach S;
       S.Attach(S.Engine.Get());
       delete S.Control.Get();
       delete S.Engine.Get();
     }},
    {"DeleteHostThenUseControl",
     [] {
       FailedAttach S;
       S.Attach(S.Engine.Get());
       delete S.FormB.Get();  // owns the engine
       S.Use();
       delete S.Control.Get();
     }},
    {"DeleteEngineThenUseAndReparentControl",
     [] {
       FailedAttach S;
       S.Attach(S.Engine.Get());
       delete S.Engine.Get();
       S.Use();
       S.Control->SetParent(S.FormB.Get());  // no engine: no parent rule
       S.Control->SetParent(S.FormA.Get());
       S.Use();
     }},
    {"SecondFailedAttachThenDeleteBothEngines",
     [] {
       FailedAttach S;
       S.Attach(S.Engine.Get());
       auto* Second = new TKyControlEngine(nullptr);
       Second->SetTagretControl(S.FormB.Get());
       S.Attach(Second);
       EXPECT_EQ(S.Engine->Controls().Count(), 0);
       delete S.Engine.Get();
       delete Second;
       S.Use();
       delete S.Control.Get();
     }},
    {"FailedAttachInClickHandlerThatDeletesTheEngine",
     [] {
       FailedAttach S;
       int Clicks = 0;
       S.Control->SetOnClick([&](TObject*) {
         ++Clicks;
         if (TKyControlEngine* E = S.Engine.Get()) {
           S.Attach(E);
           delete E;
         }
       });
       S.Use();
       S.Use();
       // The space bar reaches no control without an engine: one click each time.
       EXPECT_EQ(Clicks, 2);
     }},
};

INSTANTIATE_TEST_SUITE_P(FailedAttach, HandlerScript, testing::ValuesIn(kFailedAttachRows),
                         ScriptName);

// ---- Several engines hooked on one host

// Engines hooked on one form in order, each with one active control; the form counts its own
// key events.
struct Chain {
  explicit Chain(int Count, bool FormOwnsEngines = true) {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 228, 128);
    Form->SetOnKeyDown([this](TObject*, Word&, TShiftState) { ++FormKeyDowns; });
    for (int I = 0; I < Count; ++I) {
      auto* E =
          new TKyControlEngine(FormOwnsEngines ? static_cast<TComponent*>(Form.Get()) : nullptr);
      E->SetTagretControl(Form.Get());
      auto* C = new StrikingControl(Form.Get());
      C->SetControlEngine(E);
      C->SetBounds(10 + 60 * I, 10, 50, 20);
      Engines.emplace_back(E);
      Controls.emplace_back(C);
    }
    Form->Show();
    Headless::RunUntilIdle();
    for (int I = 0; I < Count; ++I)
      Headless::Click(Form.Get(), {20 + 60 * I, 20});
    Headless::RunUntilIdle();
  }
  ~Chain() {
    delete Form.Get();
    for (auto& E : Engines)
      delete E.Get();
    Headless::RunUntilIdle();
  }

  // One key: every control still attached to a live engine that is hooked on the form gets it
  // once, the others not at all, and the form's own procedure once.
  void ExpectKeysRouted(const std::vector<int>& Routed) {
    for (auto& C : Controls)
      if (C.Alive()) C->KeyDowns = 0;
    FormKeyDowns = 0;
    Headless::Activate(Form.Get());
    Headless::Tap('A');
    Headless::RunUntilIdle();
    for (size_t I = 0; I < Controls.size(); ++I) {
      if (!Controls[I].Alive()) continue;
      const bool Expected = std::find(Routed.begin(), Routed.end(), int(I)) != Routed.end();
      EXPECT_EQ(Controls[I]->KeyDowns, Expected ? 1 : 0) << "control " << I;
    }
    EXPECT_EQ(FormKeyDowns, 1) << "the form's own procedure";
  }

  TComponentRef<TForm> Form;
  std::vector<TComponentRef<TKyControlEngine>> Engines;
  std::vector<TComponentRef<StrikingControl>> Controls;
  int FormKeyDowns = 0;
};

const ScriptRow kChainRows[] = {
    {"BothRouteBeforeAnyDeletion",
     [] {
       Chain(2).ExpectKeysRouted({0, 1});
     }},
    {"DeleteFirstHooked",
     [] {
       Chain S(2);
       delete S.Engines[0].Get();
       S.ExpectKeysRouted({1});
     }},
    {"DeleteSecondHooked",
     [] {
       Chain S(2);
       delete S.Engines[1].Get();
       S.ExpectKeysRouted({0});
     }},
    {"DeleteInHookOrder",
     [] {
       Chain S(2);
       delete S.Engines[0].Get();
       delete S.Engines[1].Get();
       S.ExpectKeysRouted({});
     }},
    {"DeleteInReverseOrder",
     [] {
       Chain S(2);
       delete S.Engines[1].Get();
       delete S.Engines[0].Get();
       S.ExpectKeysRouted({});
     }},
    {"UnhookFirstHookedByTarget",
     [] {
       Chain S(2);
       S.Engines[0]->SetTagretControl(nullptr);
       S.ExpectKeysRouted({1});
       S.Engines[0]->SetTagretControl(S.Form.Get());  // hooks again, in front
       S.ExpectKeysRouted({0, 1});
     }},
    {"ThreeDeleteMiddle",
     [] {
       Chain S(3);
       delete S.Engines[1].Get();
       S.ExpectKeysRouted({0, 2});
       delete S.Engines[0].Get();
       S.ExpectKeysRouted({2});
     }},
    {"DeleteFirstHookedFromSecondsKeyDown",
     [] {
       Chain S(2);
       S.Controls[1]->OnKeyDownDo = [&] { delete S.Engines[0].Get(); };
       S.ExpectKeysRouted({1});
       S.Controls[1]->OnKeyDownDo = nullptr;
       S.ExpectKeysRouted({1});
     }},
    {"DeleteSecondHookedFromFirstsKeyDown",
     [] {
       Chain S(2);
       // The outer engine routes first: its control has the key before the inner one deletes it.
       S.Controls[0]->OnKeyDownDo = [&] { delete S.Engines[1].Get(); };
       S.ExpectKeysRouted({0, 1});
       S.Controls[0]->OnKeyDownDo = nullptr;
       S.ExpectKeysRouted({0});
     }},
    {"DeleteFormThenEnginesItDoesNotOwn",
     [] {
       Chain S(3, false);
       delete S.Form.Get();
       delete S.Engines[0].Get();
       delete S.Engines[2].Get();
       delete S.Engines[1].Get();
     }},
    {"DeleteFormOwningTheEngines",
     [] {
       Chain S(3);
       delete S.Form.Get();
     }},
};

INSTANTIATE_TEST_SUITE_P(EngineChain, HandlerScript, testing::ValuesIn(kChainRows), ScriptName);

}  // namespace
