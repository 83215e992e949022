// The skin edit with the real multimedia timer: its caret blinks on its own timer, driven from
// the timer's thread through the manager's hidden window, while the user types; the edit and
// its timer are deleted while the timer runs.

#include <gtest/gtest.h>

#include "library/KySkinEdit.h"
#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/MultimediaTimer.h"
#include "platform/backends/headless/Headless.h"
#include "support/EngineHost.h"

namespace {

TEST(EditCaretThreads, CaretBlinksOnItsOwnTimerWhileTyping) {
  Headless::Use();
  TMultimediaTimer* Previous = SetMultimediaTimer(nullptr);  // the system's timer
  const EngineHost Host = MakeEngineHost(200, 60);
  TForm* const Form = Host.Form;
  auto* Edit = Attach(Host, new TKyCustomEdit(Form), Bounds(10, 10, 120, 21));
  Form->Show();
  Headless::Click(Form, {12, 20});
  Headless::RunUntilIdle();
  ASSERT_TRUE(Edit->Focused());

  // Each toggle of the phase comes from a tick of the timer thread; type one letter per toggle.
  int Toggles = 0;
  bool Phase = Edit->CaretPhase();
  while (Toggles < 3) {
    Application->HandleMessage();
    if (Edit->CaretPhase() == Phase) continue;
    Phase = Edit->CaretPhase();
    ++Toggles;
    Headless::Type(u"x");
  }
  Headless::RunUntilIdle();
  EXPECT_EQ(Edit->Text(), u"xxx");
  EXPECT_TRUE(Edit->CaretTimer()->Enabled());

  // Deleting the edit deletes its running timer with it; a second edit keeps blinking.
  delete Edit;
  auto* Other = new TKyCustomEdit(Form);
  Other->SetControlEngine(Host.Engine);
  Phase = Other->CaretPhase();
  while (Other->CaretPhase() == Phase)
    Application->HandleMessage();
  delete Form;
  KyTimerFinalization();
  Headless::RunUntilIdle();
  SetMultimediaTimer(Previous);
}

}  // namespace
