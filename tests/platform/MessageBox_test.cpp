// ShowMessage: a modal box that takes the input from the other forms until Enter, Escape,
// Space (on its release) or a click on its button closes it, and copies its text to the clipboard
// on Ctrl+C. A text too large for the screen wraps and is cut so that the box fits the screen.
// The tests act inside the box's own loop through Headless::WhenIdle.

#include <gtest/gtest.h>

#include "platform/Clipbrd.h"
#include "platform/Dialogs.h"
#include "platform/StdCtrls.h"
#include "support/FormFixture.h"

namespace {

const String kTitle = u"Box Test";

class MessageBoxTest : public testing::Test {
 protected:
  MessageBoxTest() : FPreviousTitle(Application->Title()) {
    Application->SetTitle(kTitle);
    Form->SetOnMouseDown(
        [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++FormPresses; });
  }
  ~MessageBoxTest() override { Application->SetTitle(FPreviousTitle); }

  static TButton* OkButton(TCustomForm* Box) {
    for (int32_t I = 0; I < Box->ControlCount(); ++I)
      if (auto* Button = dynamic_cast<TButton*>(Box->Controls(I))) return Button;
    return nullptr;
  }
  // Shows the box after the idle actions the test queued, then closes it if they did not and
  // says so in StillOpen. Actions left over once the box is gone are dropped.
  void Show(const String& Text) {
    StillOpen = false;
    Headless::WhenIdle([this] {
      if (TCustomForm* Box = Headless::FindForm(kTitle)) {
        StillOpen = true;
        Box->SetModalResult(mrCancel);
      }
    });
    ShowMessage(Text);
    Headless::Use();
  }

  ShownForm Form{300, 200};
  int FormPresses = 0;
  bool StillOpen = false;

 private:
  String FPreviousTitle;
};

TEST_F(MessageBoxTest, TheBoxIsModalAndGivesTheFocusBackWhenClosed) {
  TCustomForm* Box = nullptr;
  std::vector<TCustomForm*> Open;
  Headless::WhenIdle([&] {
    Box = Headless::FindForm(kTitle);
    Open = Headless::OpenForms();
    Headless::Click(Form, {50, 50});
  });
  Headless::WhenIdle([] { Headless::Tap(VK_ESCAPE); });
  Show(u"Hello");

  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Open, (std::vector<TCustomForm*>{Form.get(), Box}));
  EXPECT_FALSE(StillOpen);
  EXPECT_EQ(FormPresses, 0);
  EXPECT_EQ(Headless::FindForm(kTitle), nullptr);
  EXPECT_TRUE(Form->Focused());
  Headless::Click(Form, {50, 50});
  Headless::RunUntilIdle();
  EXPECT_EQ(FormPresses, 1);
}

TEST_F(MessageBoxTest, AnotherFormTakesNoKeysWhileTheBoxIsOpenEvenWhenTheDesktopFocusesIt) {
  String Pressed;
  Form->SetOnKeyPress([&](TObject*, Char& Key) { Pressed.push_back(Key); });
  Headless::WhenIdle([this] {
    Headless::Activate(Form);
    Headless::Type(u"x");
    Headless::Tap(VK_RETURN);
  });
  Show(u"Modal");
  EXPECT_FALSE(StillOpen);  // the box took the Enter
  EXPECT_EQ(Pressed, u"");
  EXPECT_TRUE(Form->Focused());
  Headless::Type(u"y");
  Headless::RunUntilIdle();
  EXPECT_EQ(Pressed, u"y");
}

TEST_F(MessageBoxTest, EnterEscapeSpaceAndAClickOnTheButtonCloseIt) {
  struct CloseCase {
    const char* Name;
    std::function<void(TCustomForm* Box)> Act;
    bool Closes;
  };
  const CloseCase Cases[] = {
      {"Enter", [](TCustomForm*) { Headless::Tap(VK_RETURN); }, true},
      {"Escape", [](TCustomForm*) { Headless::Tap(VK_ESCAPE); }, true},
      {"Space", [](TCustomForm*) { Headless::Tap(VK_SPACE); }, true},
      {"click on OK",
       [](TCustomForm* Box) {
         TButton* OK = OkButton(Box);
         Headless::Click(Box, {OK->Left() + OK->Width() / 2, OK->Top() + OK->Height() / 2});
       },
       true},
      {"click beside OK",
       [](TCustomForm* Box) {
         Headless::Click(Box, {2, 2});
       },
       false},
      {"another key", [](TCustomForm*) { Headless::Tap('A'); }, false},
  };
  for (const CloseCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    bool Found = false;
    Headless::WhenIdle([&] {
      TCustomForm* Box = Headless::FindForm(kTitle);
      Found = Box != nullptr && OkButton(Box) != nullptr;
      if (Found) Case.Act(Box);
    });
    Show(u"Close me");
    ASSERT_TRUE(Found);
    EXPECT_EQ(StillOpen, !Case.Closes);
  }
}

// Space works the OK button as the desktop's box does: the press pushes it down and only the
// release closes the box, so the release is the box's and never reaches the form behind it.
TEST_F(MessageBoxTest, SpacePushesTheButtonDownAndItsReleaseCloses) {
  int FormKeyUps = 0;
  Form->SetOnKeyUp([&](TObject*, Word&, TShiftState) { ++FormKeyUps; });
  bool OpenWhileHeld = false, DownWhileHeld = false;
  Headless::WhenIdle([] { Headless::KeyDown(VK_SPACE); });
  Headless::WhenIdle([&] {
    TCustomForm* Box = Headless::FindForm(kTitle);
    OpenWhileHeld = Box != nullptr;
    DownWhileHeld = Box != nullptr && OkButton(Box)->Down();
    Headless::KeyUp(VK_SPACE);
  });
  Show(u"Space");
  EXPECT_TRUE(OpenWhileHeld);
  EXPECT_TRUE(DownWhileHeld);
  EXPECT_FALSE(StillOpen);
  Headless::RunUntilIdle();
  EXPECT_EQ(FormKeyUps, 0);
}

TEST_F(MessageBoxTest, ASpaceReleaseWhosePressWasNotTheBoxsLeavesItOpen) {
  int FormKeyUps = 0;
  Form->SetOnKeyUp([&](TObject*, Word&, TShiftState) { ++FormKeyUps; });
  Headless::KeyDown(VK_SPACE);  // held on the form when the box opens
  Headless::RunUntilIdle();
  Headless::WhenIdle([] { Headless::KeyUp(VK_SPACE); });
  Show(u"Held");
  EXPECT_TRUE(StillOpen);
  EXPECT_EQ(FormKeyUps, 0) << "the box has the keyboard while it is open";
}

// Ctrl+C copies the text exactly as the program gave it, line breaks as written, not as
// the box shows it.
TEST_F(MessageBoxTest, CtrlCCopiesExactlyTheText) {
  // A name of a megabyte, in words as a name pasted from a document has them.
  const String Word = u"Wang \u674E\u96F7 \U00020BB7 ";
  String Megabyte = u"用户：";
  for (size_t Bytes = 0; Bytes < 1'000'000; Bytes += StringToUtf8(Word).size())
    Megabyte += Word;
  Megabyte += u"\r\n密码：";
  const String Cases[] = {
      u"Disk full & nothing saved",
      u"用户：𠮷田\r\n密码：secret",
      u"Unix\nline\n",
      u"用户：" + String(10000, u'W') + u"\r\n密码：",
      Megabyte,  // copied whole, far beyond what the box shows
  };
  for (const String& Text : Cases) {
    SCOPED_TRACE(StringToUtf8(Text.substr(0, 40)));
    Clipboard()->SetAsText(u"before");
    String Copied;
    Headless::WhenIdle([] { Headless::Chord({VK_LCONTROL}, 'C'); });
    Headless::WhenIdle([&] { Copied = Clipboard()->AsText(); });
    Show(Text);
    EXPECT_TRUE(StillOpen);  // copying does not close the box
    EXPECT_EQ(Copied, Text);
  }
}

// A name of ten thousand characters, with or without spaces: the box stays inside the screen
// (half its width, three quarters of its height at most), shows text from its first line to its
// last above the button, and still closes with Enter.
TEST_F(MessageBoxTest, AHugeTextGivesABoxThatFitsTheScreen) {
  String Words;
  for (int I = 0; I < 2000; ++I)
    Words += u"word ";
  const String Cases[] = {u"用户：" + String(10000, u'W') + u"\r\n密码：x",
                          u"用户：" + Words + u"\r\n密码：x", u"用户：" + String(10000, u'用')};
  for (const String& Text : Cases) {
    SCOPED_TRACE(StringToUtf8(Text.substr(0, 8)));
    TRect Screen1{}, BoxRect{}, LabelRect{}, ButtonRect{};
    bool InkOnFirstLine = false, InkOnLastLine = false;
    Headless::WhenIdle([&] {
      TCustomForm* Box = Headless::FindForm(kTitle);
      if (Box == nullptr) return;
      Screen1 = {0, 0, Screen->Width(), Screen->Height()};
      BoxRect = Bounds(Headless::WindowOrigin(Box).X, Headless::WindowOrigin(Box).Y,
                       Box->ClientWidth(), Box->ClientHeight());
      ButtonRect = OkButton(Box)->BoundsRect();
      for (int32_t I = 0; I < Box->ControlCount(); ++I)
        if (auto* Label = dynamic_cast<TLabel*>(Box->Controls(I))) LabelRect = Label->BoundsRect();
      const int32_t LineHeight = TBitmap().Canvas()->TextHeight(u"Yy");
      const TColor Background = Headless::Pixel(Box, 0, 0);
      auto InkOnLine = [&](int32_t Top) {
        for (int32_t Y = Top; Y < Top + LineHeight; ++Y)
          for (int32_t X = LabelRect.Left; X < LabelRect.Right; ++X)
            if (Headless::Pixel(Box, X, Y) != Background) return true;
        return false;
      };
      InkOnFirstLine = InkOnLine(LabelRect.Top);
      InkOnLastLine = InkOnLine(LabelRect.Bottom - LineHeight);
      Headless::Tap(VK_RETURN);
    });
    Show(Text);
    EXPECT_FALSE(StillOpen);
    ASSERT_FALSE(BoxRect.IsEmpty());
    EXPECT_LE(BoxRect.Width(), Screen1.Width() / 2);
    EXPECT_LE(BoxRect.Height(), Screen1.Height() * 3 / 4);
    EXPECT_EQ(IntersectRects(BoxRect, Screen1), BoxRect);
    EXPECT_GT(LabelRect.Height(), Screen1.Height() / 2);
    EXPECT_GT(ButtonRect.Top, LabelRect.Bottom);
    EXPECT_LE(ButtonRect.Bottom, BoxRect.Height());
    EXPECT_TRUE(InkOnFirstLine);
    EXPECT_TRUE(InkOnLastLine);
  }
}

TEST_F(MessageBoxTest, TheTextShowsOnAsManyLinesAsItHas) {
  auto Measure = [this](const String& Text) {
    String ShownText;
    int32_t Height = 0;
    Headless::WhenIdle([&] {
      TCustomForm* Box = Headless::FindForm(kTitle);
      ShownText = Headless::FormText(Box);
      Height = Box->ClientHeight();
    });
    Show(Text);
    EXPECT_EQ(ShownText, Text);
    return Height;
  };
  const int32_t One = Measure(u"One line");
  const int32_t Three = Measure(u"One line\nTwo lines\nThree lines");
  TBitmap Bitmap;
  EXPECT_EQ(Three - One, 2 * Bitmap.Canvas()->TextHeight(u"One"));
}

}  // namespace

namespace {

// A press whose handler opens the box never gets its release: the box's loop takes it. The
// control that the press captured the mouse for must not keep the capture, or the next press
// anywhere on its form would go to it instead of the control under the pointer.
TEST_F(MessageBoxTest, APressThatOpensTheBoxLeavesNoCaptureBehind) {
  auto* Opener = new TButton(Form.get());
  Opener->SetParent(Form);
  Opener->SetBounds(10, 10, 75, 23);
  auto* Other = new TButton(Form.get());
  Other->SetParent(Form);
  Other->SetBounds(10, 100, 75, 23);
  int OpenerClicks = 0, OtherClicks = 0, Boxes = 0;
  Opener->SetOnClick([&](TObject*) { ++OpenerClicks; });
  Other->SetOnClick([&](TObject*) { ++OtherClicks; });
  Opener->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    if (Boxes++ > 0) return;
    Headless::WhenIdle([] { Headless::Tap(VK_RETURN); });
    ShowMessage(u"Pressed");
  });
  Headless::Click(Form, {20, 20});
  Headless::RunUntilIdle();
  EXPECT_EQ(GetCaptureControl(), nullptr);

  Headless::Click(Form, {20, 110});
  Headless::RunUntilIdle();
  EXPECT_EQ(OtherClicks, 1);
  EXPECT_EQ(OpenerClicks, 0);
  EXPECT_EQ(Boxes, 1);
}

}  // namespace
