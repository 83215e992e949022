// What a control finds by walking up its parents: its dialog scope (the form that takes its
// dialog keys, previews and unhandled wheels), its place in the top-level window, and what
// forgetting it clears.

#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

namespace {

// Outer (a form) > Panel (a windowed control) > Inner (a form inside it) > Leaf, each placed
// at an offset of its own within its parent.
struct Tree {
  TForm* Outer = new TForm(nullptr);
  TWinControl* Panel = new TWinControl(Outer);
  TForm* Inner = new TForm(Outer);
  TControl* Leaf = new TControl(Outer);
  Tree() {
    Panel->SetParent(Outer);
    Panel->SetBounds(10, 20, 300, 200);
    Inner->SetParent(Panel);
    Inner->SetBounds(3, 4, 100, 50);
    Leaf->SetParent(Inner);
    Leaf->SetBounds(5, 6, 7, 8);
  }
  ~Tree() { delete Outer; }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
};

TEST(ControlTree, DialogScopeIsTheNearestFormOrTheTopLevelOne) {
  Tree T;
  TWinControl* const Orphan = new TWinControl(T.Outer);  // no parent, not a form
  struct Row {
    const char* Name;
    TControl* Control;
    bool TopLevel;
    TWinControl* Scope;
  };
  const Row Rows[] = {
      {"leaf, nearest", T.Leaf, false, T.Inner},
      {"leaf, top level", T.Leaf, true, T.Outer},
      {"inner form, nearest: itself", T.Inner, false, T.Inner},
      {"inner form, top level", T.Inner, true, T.Outer},
      {"panel, nearest", T.Panel, false, T.Outer},
      {"outer form, top level: itself", T.Outer, true, T.Outer},
      {"a windowed control without parent has none", Orphan, true, nullptr},
      {"no control has none", nullptr, false, nullptr},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(DialogScopeOf(R.Control, R.TopLevel), R.Scope);
    EXPECT_EQ(GetParentForm(R.Control, R.TopLevel), dynamic_cast<TCustomForm*>(R.Scope));
  }
}

TEST(ControlTree, OffsetToTopWindowAddsEveryParentsPlaceButTheTopsOwn) {
  Tree T;
  T.Outer->SetBounds(500, 600, 400, 300);  // the top's own place is on the screen, not in it
  struct Row {
    const char* Name;
    TControl* Control;
    TRect Expected;
  };
  const Row Rows[] = {
      {"leaf", T.Leaf, {10 + 3 + 5, 20 + 4 + 6, 10 + 3 + 5 + 7, 20 + 4 + 6 + 8}},
      {"inner form", T.Inner, {13, 24, 113, 74}},
      {"panel", T.Panel, {10, 20, 310, 220}},
      {"the top itself", T.Outer, {0, 0, 400, 300}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    TRect Area{0, 0, R.Control->Width(), R.Control->Height()};
    EXPECT_EQ(OffsetToTopWindow(R.Control, Area), T.Outer);
    EXPECT_EQ(Area, R.Expected);
  }
  TControl Alone(nullptr);  // a windowless control at the top has no window
  TRect Area{0, 0, 1, 1};
  EXPECT_EQ(OffsetToTopWindow(&Alone, Area), nullptr);
}

// Forgetting a control clears every reference the input targets hold to it: a control that
// leaves its parent, or is deleted, holds the capture no more.
TEST(ControlTree, AControlThatLeavesItsParentOrGoesLetsGoOfTheCapture) {
  Headless::Use();
  enum class Leaving { ParentChange, Deletion };
  for (Leaving How : {Leaving::ParentChange, Leaving::Deletion}) {
    SCOPED_TRACE(How == Leaving::ParentChange ? "parent change" : "deletion");
    Tree T;
    SetCaptureControl(T.Leaf);
    ASSERT_EQ(GetCaptureControl(), T.Leaf);
    if (How == Leaving::ParentChange)
      T.Leaf->SetParent(T.Panel);
    else
      delete T.Leaf;
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
}

}  // namespace
