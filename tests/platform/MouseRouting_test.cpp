// Mouse input on a form with non-windowed children: routing to the front-most child under the
// pointer, capture by a left press, enter and leave, and clicks on release.

#include <gtest/gtest.h>

#include "support/FormFixture.h"

namespace {

// One line per mouse event a control fired, e.g. "B down 5,5".
struct EventLog {
  // All watched controls write to this one list, so it also shows the order of events between
  // different controls.
  std::vector<std::string> Lines;

  // The handlers keep a pointer to this log, so it must stay in place while the controls can still
  // fire. They take the place of handlers set earlier on the control.
  void Watch(TControl* Control, const std::string& Name) {
    Control->SetOnMouseDown(
        [this, Name](TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
          // Any button other than the left is logged as right.
          Add(Name, Button == mbLeft ? "down" : "right down", X, Y);
        });
    Control->SetOnMouseUp(
        [this, Name](TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
          Add(Name, Button == mbLeft ? "up" : "right up", X, Y);
        });
    Control->SetOnMouseMove(
        [this, Name](TObject*, TShiftState, int32_t X, int32_t Y) { Add(Name, "move", X, Y); });
    Control->SetOnClick([this, Name](TObject*) { Lines.push_back(Name + " click"); });
    Control->SetOnMouseEnter([this, Name](TObject*) { Lines.push_back(Name + " enter"); });
    Control->SetOnMouseLeave([this, Name](TObject*) { Lines.push_back(Name + " leave"); });
  }
  void Add(const std::string& Name, const char* What, int32_t X, int32_t Y) {
    Lines.push_back(Name + " " + What + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  // The lines other than enter and leave.
  std::vector<std::string> Buttons() const {
    std::vector<std::string> Result;
    for (const std::string& Line : Lines)
      if (!Line.ends_with(" enter") && !Line.ends_with(" leave")) Result.push_back(Line);
    return Result;
  }
};

// A 200 x 100 form with two children that overlap: A at (20, 20, 80, 60) behind B at
// (60, 40, 120, 80).
class MouseRoutingTest : public testing::Test {
 protected:
  MouseRoutingTest() {
    A->SetParent(Form);
    A->SetBounds(20, 20, 60, 40);
    B->SetParent(Form);
    // B gets its parent after A and so lies in front. They overlap from x 60 to 80 and y 40 to 60:
    // the form's (65, 45) is (45, 25) in A and (5, 5) in B.
    B->SetBounds(60, 40, 60, 40);
    Log.Watch(Form, "form");
    Log.Watch(A, "A");
    Log.Watch(B, "B");
    // Events caused by the setup are delivered and then dropped, so a test's log starts with its
    // own input.
    Headless::RunUntilIdle();
    Log.Lines.clear();
  }

  ShownForm Form;
  TControl* A = new TControl(Form.get());
  TControl* B = new TControl(Form.get());
  EventLog Log;
};

TEST_F(MouseRoutingTest, APressGoesToTheFrontMostChildUnderThePointerInItsCoordinates) {
  Headless::Click(Form, {65, 45});  // where A and B overlap
  Headless::Click(Form, {25, 25});  // A only
  Headless::Click(Form, {5, 5});    // no child
  // The clicks so far must be routed before the order changes, or they would meet B already at the
  // back.
  Headless::RunUntilIdle();
  B->SendToBack();
  Headless::Click(Form, {65, 45});
  Headless::RunUntilIdle();
  // Each Click gives a move, a press and a release, and the click event comes before the up event.
  // With B at the back, the last one reaches A at (65 - 20, 45 - 20) = (45, 25).
  EXPECT_EQ(Log.Buttons(),
            (std::vector<std::string>{"B move 5,5", "B down 5,5", "B click", "B up 5,5",
                                      "A move 5,5", "A down 5,5", "A click", "A up 5,5",
                                      "form move 5,5", "form down 5,5", "form click", "form up 5,5",
                                      "A move 45,25", "A down 45,25", "A click", "A up 45,25"}));
}

TEST_F(MouseRoutingTest, HiddenAndDisabledChildrenLetThePressThrough) {
  B->Hide();
  Headless::Click(Form, {65, 45});
  Headless::RunUntilIdle();
  // With B hidden and A disabled, nothing is left at (25, 25) to take the press, so the form gets
  // it in its own coordinates.
  A->SetEnabled(false);
  Headless::Click(Form, {25, 25});
  Headless::RunUntilIdle();
  EXPECT_EQ(Log.Buttons(),
            (std::vector<std::string>{"A move 45,25", "A down 45,25", "A click", "A up 45,25",
                                      "form move 25,25", "form down 25,25", "form click",
                                      "form up 25,25"}));
}

TEST_F(MouseRoutingTest, ALeftPressCapturesTheMouseUntilTheRelease) {
  Headless::Press(Form, {30, 30});
  Headless::Move(Form, {150, 90});  // over the form, outside A
  Headless::Move(Form, {65, 45});   // over B
  // Captured events stay relative to A even outside it: (5 - 20, 2 - 20) = (-15, -18). A logs an
  // up but no click, since the release lies outside.
  Headless::Release(Form, {5, 2});  // left of and above A
  Headless::Move(Form, {65, 45});   // the capture has ended
  Headless::RunUntilIdle();
  EXPECT_EQ(Log.Buttons(),
            (std::vector<std::string>{"A down 10,10", "A move 130,70", "A move 45,25",
                                      "A up -15,-18", "B move 5,5"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(MouseRoutingTest, AReleaseOutsideTheWindowStillReachesTheCapturingChild) {
  Headless::Press(Form, {25, 25});
  // Outside the window on two sides: (-30 - 20, 250 - 20) = (-50, 230) in A.
  Headless::Release(Form, {-30, 250});
  Headless::RunUntilIdle();
  EXPECT_EQ(Log.Buttons(), (std::vector<std::string>{"A down 5,5", "A up -50,230"}));
}

TEST_F(MouseRoutingTest, OnlyTheLeftButtonCaptures) {
  Headless::Press(Form, {25, 25}, mbRight);
  // No capture is held, so the move and the release go to B, which is under the pointer, although
  // A took the press.
  Headless::Move(Form, {65, 45});
  Headless::Release(Form, {65, 45}, mbRight);
  Headless::RunUntilIdle();
  EXPECT_EQ(Log.Buttons(),
            (std::vector<std::string>{"A right down 5,5", "B move 5,5", "B right up 5,5"}));
}

TEST_F(MouseRoutingTest, ClickFiresOnAReleaseInsideTheControlThatWasPressed) {
  struct ClickCase {
    const char* Name;
    bool ClickEvents;
    TPoint PressAt, ReleaseAt;
    bool Clicks;
  };
  // The first case releases at (70, 50), where B covers A: capture sends the release to A, and the
  // point is within A's bounds, so it counts as a click.
  const ClickCase Cases[] = {
      {"press and release inside", true, {25, 25}, {70, 50}, true},
      {"release outside", true, {25, 25}, {150, 90}, false},
      {"released over the control after a press outside", true, {150, 90}, {25, 25}, false},
      {"dragged out and back in", true, {25, 25}, {30, 30}, true},
      {"no click events", false, {25, 25}, {30, 30}, false},
  };
  for (const ClickCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TControlStyle Style = A->ControlStyle();
    A->SetControlStyle(Case.ClickEvents ? Style + csClickEvents : Style - csClickEvents);
    int Clicks = 0;
    // Replaces the log's click handler on A, so clicks are counted here and not logged.
    A->SetOnClick([&](TObject*) { ++Clicks; });
    Headless::Press(Form, Case.PressAt);
    // Every case goes through (150, 90), outside A, so only where the press and the release fall
    // can decide the click.
    Headless::Move(Form, {150, 90});
    Headless::Release(Form, Case.ReleaseAt);
    Headless::RunUntilIdle();
    EXPECT_EQ(Clicks, Case.Clicks ? 1 : 0);
    // Puts the original style back, so the next case does not inherit a missing csClickEvents.
    A->SetControlStyle(Style);
  }
}

TEST_F(MouseRoutingTest, EnterAndLeaveFollowTheControlUnderThePointer) {
  A->SetCursor(crIBeam);
  std::vector<TCursor> Shapes;
  // The move has to be delivered before the cursor is read, or the shape would belong to the
  // previous step.
  auto Step = [&](TPoint P) {
    Headless::Move(Form, P);
    Headless::RunUntilIdle();
    Shapes.push_back(Headless::CursorShape());
  };
  Step({5, 5});
  Step({25, 25});
  Step({30, 30});
  Step({65, 45});
  Step({150, 90});
  Headless::Leave(Form);
  Headless::RunUntilIdle();
  std::vector<std::string> Crossings;
  for (const std::string& Line : Log.Lines)
    if (Line.ends_with(" enter") || Line.ends_with(" leave")) Crossings.push_back(Line);
  // The old control's leave comes before the new one's enter, and the step from (25, 25) to (30,
  // 30) adds nothing because both points are in A.
  EXPECT_EQ(Crossings,
            (std::vector<std::string>{"form enter", "form leave", "A enter", "A leave", "B enter",
                                      "B leave", "form enter", "form leave"}));
  // One shape for each of the five steps: the I-beam for the two inside A, the arrow over the form
  // and B. The final Leave is not a step and adds none.
  EXPECT_EQ(Shapes, (std::vector<TCursor>{crArrow, crIBeam, crIBeam, crArrow, crArrow}));
}

}  // namespace
