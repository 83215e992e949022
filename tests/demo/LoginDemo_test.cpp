// The login dialog: its four controls, the Tab order, and the message both buttons show,
// driven as a user drives it.

#include <gtest/gtest.h>

#include "demo/Unit1.h"
#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "platform/Gdi.h"
#include "support/DemoFormFixture.h"
#include "support/FormFixture.h"

namespace {

const String kEmptyReport = u"用户：\r\n密码：";

class LoginDemoTest : public DemoFormTest {
 protected:
  TKySkinButton* Button(int32_t Index) const {
    return dynamic_cast<TKySkinButton*>(Form->ControlEngine->Controls()[Index]);
  }
  static TPoint Centre(const TControl* Control) {
    return {Control->Left() + Control->Width() / 2, Control->Top() + Control->Height() / 2};
  }
  void ClickOn(const TControl* Control) {
    Headless::Click(Form, Centre(Control));
    Headless::RunUntilIdle();
  }
  void TypeInto(TKyCustomEdit* Edit, const String& Text) {
    ClickOn(Edit);
    Headless::Type(Text);
    Headless::RunUntilIdle();
  }
  // Clicks the button and returns the text of the message box it opened (closed with Enter),
  // or "no box" when none opened.
  String ReportOf(const TControl* ClickedButton) {
    String Shown = u"no box";
    Headless::WhenIdle([&] {
      const std::vector<TCustomForm*> Open = Headless::OpenForms();
      if (Open.empty() || Open.back() == Form) return;
      Shown = Headless::FormText(Open.back());
      Headless::Tap(VK_RETURN);
    });
    ClickOn(ClickedButton);
    return Shown;
  }
};

TEST_F(LoginDemoTest, FourControlsInTabOrderWithTheirPlacesAndTexts) {
  TKyControlEngine* Engine = Form->ControlEngine;
  ASSERT_EQ(Engine->Controls().Count(), 4);
  EXPECT_EQ(Engine->Controls()[2], Form->Txt);
  EXPECT_EQ(Engine->Controls()[3], Form->Pwd);
  EXPECT_EQ(Form->Control, Button(1)) << "the field holds the button made last";
  struct Row {
    const TControl* Control;
    TRect Bounds;
    String Text;
  };
  const Row Rows[] = {
      {Button(0), Bounds(24, 80, 75, 25), u"确定"},
      {Button(1), Bounds(128, 80, 75, 25), u"取消"},
      {Form->Txt, Bounds(74, 11, 131, 21), u""},
      {Form->Pwd, Bounds(74, 42, 131, 21), u""},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::PrintToString(R.Bounds.Left) + "," + std::to_string(R.Bounds.Top));
    ASSERT_NE(R.Control, nullptr);
    EXPECT_EQ(R.Control->BoundsRect(), R.Bounds);
    EXPECT_EQ(R.Control->Caption(), R.Text);
    EXPECT_EQ(R.Control->Parent(), Form);
    EXPECT_EQ(R.Control->Owner(), Form);
  }
  EXPECT_EQ(Form->Txt->PassWordChar(), 0);
  EXPECT_EQ(Form->Pwd->PassWordChar(), u'*');
  EXPECT_EQ(Engine->ActiveControl(), nullptr);
}

TEST_F(LoginDemoTest, BothButtonsShowTheSameMessageEvenWithEmptyBoxes) {
  EXPECT_EQ(ReportOf(Button(0)), kEmptyReport);
  EXPECT_EQ(ReportOf(Button(1)), kEmptyReport);
  TypeInto(Form->Txt, u"alice");
  TypeInto(Form->Pwd, u"s3cret");
  const String Expected = u"用户：alice\r\n密码：s3cret";
  EXPECT_EQ(ReportOf(Button(0)), Expected);
  EXPECT_EQ(ReportOf(Button(1)), Expected);
}

// Typed text arrives whole: ideographs as an input method commits them, and a character outside
// the Basic Multilingual Plane (a surrogate pair) in a name.
TEST_F(LoginDemoTest, ChineseNamesArriveIntactInTheMessage) {
  TypeInto(Form->Txt, u"张伟");
  Headless::Type(u"𠮷田");
  Headless::RunUntilIdle();
  TypeInto(Form->Pwd, u"密码𠮷");
  EXPECT_EQ(ReportOf(Button(0)), u"用户：张伟𠮷田\r\n密码：密码𠮷");
  EXPECT_EQ(CountUnknownGlyphs(Form->Txt->Font(), u"张伟𠮷田"), 0)
      << "a font for the characters beyond the Basic Multilingual Plane is installed";
}

// The password box draws one '*' per character: its pixels are those of the user-name box
// holding as many stars, while the message holds the password as typed.
TEST_F(LoginDemoTest, PasswordShowsStarsWhileTheMessageHoldsItInFull) {
  TypeInto(Form->Pwd, u"abc");
  Form->Txt->SetText(u"***");
  ReportOf(Button(1));  // neither box focused: no caret in either picture
  int32_t Different = 0;
  for (int32_t Y = 0; Y < 21; ++Y)
    for (int32_t X = 0; X < 131; ++X)
      Different += Headless::Pixel(Form, 74 + X, 11 + Y) != Headless::Pixel(Form, 74 + X, 42 + Y);
  EXPECT_EQ(Different, 0);
  EXPECT_EQ(Form->Pwd->Text(), u"abc");
  EXPECT_EQ(ReportOf(Button(0)), u"用户：***\r\n密码：abc");
}

TEST_F(LoginDemoTest, TabCyclesFromTheUserNameThroughPasswordAndButtons) {
  ClickOn(Form->Txt);
  const TControl* Expected[] = {Form->Pwd, Button(0), Button(1), Form->Txt};
  for (const TControl* Next : Expected) {
    Headless::Tap(VK_TAB);
    Headless::RunUntilIdle();
    EXPECT_EQ(Form->ControlEngine->ActiveControl(), Next);
  }
}

TEST_F(LoginDemoTest, ClickIntoThePasswordBoxTakesTheFocusFromTheUserName) {
  ClickOn(Form->Txt);
  ASSERT_TRUE(Form->Txt->Focused());
  MessageRecorder UserName(Form->Txt,
                           [](UINT Msg) { return Msg == WM_KILLFOCUS || Msg == WM_SETFOCUS; });
  ClickOn(Form->Pwd);
  EXPECT_EQ(UserName.Names(), std::vector<std::string>{"WM_KILLFOCUS"});
  EXPECT_TRUE(Form->Pwd->Focused());
  EXPECT_FALSE(Form->Txt->Focused());
  Headless::Type(u"x");
  Headless::RunUntilIdle();
  EXPECT_EQ(Form->Pwd->Text(), u"x");
  EXPECT_EQ(Form->Txt->Text(), u"");
}

}  // namespace
