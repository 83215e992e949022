// The whole program as its main runs it: the application's loop with the login form as its
// main form. The desktop's request to close the window ends the loop even while the message
// box is open. An application runs its loop once, so this program holds one test.

#include <gtest/gtest.h>

#include "demo/Unit1.h"
#include "platform/Dialogs.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"

namespace {

TEST(ProgramRun, ClosingTheWindowWhileTheMessageBoxIsOpenEndsTheProgram) {
  Application->SetMainFormOnTaskBar(true);
  Application->CreateForm(Form1);
  bool BoxShown = false, StillRunning = false;
  Headless::WhenIdle([] { Headless::Click(Form1, {61, 92}); });  // on "确定"
  Headless::WhenIdle([&] {
    for (TCustomForm* Open : Headless::OpenForms())
      if (dynamic_cast<TMessageForm*>(Open) != nullptr) BoxShown = true;
    Headless::RequestClose(Form1);
  });
  // Reached only when the close request left the loops running.
  Headless::WhenIdle([&] {
    StillRunning = true;
    Application->Terminate();
  });
  Application->Run();
  EXPECT_TRUE(BoxShown);
  EXPECT_FALSE(StillRunning);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
