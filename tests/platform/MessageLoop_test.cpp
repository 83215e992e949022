// The message loop: input and posted messages in one order, painting last, and exceptions that
// escape handlers reported through the application while the loop goes on.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Dialogs.h"
#include "platform/WinApi.h"
#include "support/FormFixture.h"

namespace {

// Queues keystrokes, posts and invalidations on a headless form, pumps the message loop, and
// compares what arrived. Delivery happens during the pump, so each test queues first and checks
// afterwards. The fixture collects reported exceptions through the application's handler, and its
// cases check that a throwing handler costs one report and nothing queued behind it. The last test
// sets no such handler and reads the message box instead.
constexpr UINT kPosted = WM_USER + 2;

// A hidden window that counts the messages it receives.
struct Counter {
  int Count = 0;
  // The handler captures this and the destructor frees the handle, so a Counter must stay where it
  // was built and not be copied.
  HWND Window = AllocateHWnd([this](TMessage&) { ++Count; });
  ~Counter() { DeallocateHWnd(Window); }
};

TEST(MessageLoop, InputAndPostsKeepTheirOrderAndPaintingComesLast) {
  ShownForm Form;
  MessageRecorder Recorder(
      Form, [](UINT Msg) { return Msg == WM_CHAR || Msg == kPosted || Msg == WM_PAINT; });
  Headless::Type(u"a");
  // Invalidated before the post and the second character, so WM_PAINT in last place shows that
  // painting waits for both.
  Form->Invalidate();
  PostMessageW(Form->Handle(), kPosted, 0, 0);
  Headless::Type(u"b");
  Application->ProcessMessages();
  EXPECT_EQ(Recorder.Names(), (std::vector<std::string>{"WM_CHAR 97", MessageName(kPosted),
                                                        "WM_CHAR 98", "WM_PAINT"}));
}

// A throwing handler of one kind or another; afterwards a post and a typed character must still
// arrive.
class HandlerExceptionTest : public testing::Test {
 protected:
  HandlerExceptionTest() {
    Application->SetOnException(
        [this](TObject*, const Exception& E) { Reports.push_back(E.Message()); });
    Child->SetParent(Form);
    Child->SetBounds(10, 10, 30, 30);
    Form->SetOnKeyPress([this](TObject*, Char& Key) { Pressed.push_back(Key); });
    Headless::RunUntilIdle();
  }
  // The handler captures this fixture, so it has to be removed before the fixture goes away.
  ~HandlerExceptionTest() override { Application->SetOnException(nullptr); }

  ShownForm Form;
  TControl* Child = new TControl(Form.get());
  std::vector<String> Reports;
  String Pressed;
};

// Paints by calling a function, which may throw.
class TThrowingPainter : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::function<void()> OnPainting;

 protected:
  void Paint() override {
    if (OnPainting) OnPainting();
  }
};

TEST_F(HandlerExceptionTest, TheApplicationReportsItAndTheLoopGoesOn) {
  struct ThrowCase {
    const char* Name;
    std::function<void()> Trigger;
    String Expected;
  };
  const ThrowCase Cases[] = {
      {"click handler",
       [this] {
         Child->SetOnClick([](TObject*) { throw Exception(u"click failed"); });
         Headless::Click(Form, {20, 20});
       },
       u"click failed"},
      {"key handler",
       [this] {
         // This handler stays on the form for the later cases, where typing z must not set it off.
         Form->SetOnKeyDown([](TObject*, Word&, TShiftState) { throw Exception(u"key failed"); });
         Headless::Tap(VK_DELETE);
       },
       u"key failed"},
      {"posted message to a hidden window",
       [] {
         // AllocateHWnd returns the handle only after the handler has been built, so the handler
         // reads it from a shared holder, which also outlives this trigger: the message arrives
         // after it returns.
         auto Window = std::make_shared<HWND>();
         *Window = AllocateHWnd([Window](TMessage&) {
           DeallocateHWnd(*Window);
           // Not an Exception but a standard one: its narrow text must reach the report as well.
           throw std::runtime_error("posted failed");
         });
         PostMessageW(*Window, kPosted, 0, 0);
       },
       u"posted failed"},
      {"paint",
       [this] {
         auto* Painter = new TThrowingPainter(Form.get());
         Painter->SetParent(Form);
         Painter->SetBounds(50, 10, 20, 20);
         // Clears itself before throwing, so later paints of this control do nothing and a single
         // report is made.
         Painter->OnPainting = [Painter] {
           Painter->OnPainting = nullptr;
           throw Exception(u"paint failed");
         };
       },
       u"paint failed"},
  };
  for (const ThrowCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Reports.clear();
    Pressed.clear();
    Counter Later;
    Case.Trigger();
    PostMessageW(Later.Window, kPosted, 0, 0);
    Headless::Type(u"z");
    Headless::RunUntilIdle();
    EXPECT_EQ(Reports, std::vector<String>{Case.Expected});
    EXPECT_EQ(Later.Count, 1);
    EXPECT_EQ(Pressed, u"z");
  }
}

TEST(MessageLoop, WithoutAnExceptionHandlerTheMessageIsShownInABox) {
  ShownForm Form;
  Form->SetOnKeyDown([](TObject*, Word&, TShiftState) { throw Exception(u"Something failed"); });
  String Shown;
  // Registered before the pump because the box appears during it: the callback reads the text,
  // then presses Return to close the box.
  Headless::WhenIdle([&] {
    const std::vector<TCustomForm*> Open = Headless::OpenForms();
    if (auto* Box = dynamic_cast<TMessageForm*>(Open.back())) Shown = Headless::FormText(Box);
    Headless::Tap(VK_RETURN);
  });
  Headless::Tap(VK_DELETE);
  Headless::RunUntilIdle();
  EXPECT_EQ(Shown, u"Something failed");
  EXPECT_EQ(Headless::OpenForms().back(), Form.get());
}

}  // namespace
