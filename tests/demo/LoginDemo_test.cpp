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

// A label's accelerator moves the focus to the control it names, from wherever the focus is:
// nowhere yet, an edit box, or a button (which, like the edit box, leaves the character to
// others); a letter no label has, or a box that cannot take the focus, leaves it where it was.
TEST_F(LoginDemoTest, AltAndALabelsLetterFocusesTheBoxTheLabelNames) {
  struct Step {
    const char* Name;
    int32_t TabsFromUserName;  // -1: no control active yet
    Word Letter;
    bool PasswordEnabled;
    const TControl* (*Expected)(const TForm1*);
  };
  const auto UserName = [](const TForm1* F) -> const TControl* { return F->Txt; };
  const auto Password = [](const TForm1* F) -> const TControl* { return F->Pwd; };
  const auto FirstButton = [](const TForm1* F) -> const TControl* {
    return F->ControlEngine->Controls()[0];  // the first in Tab order after the boxes
  };
  const auto Nothing = [](const TForm1*) -> const TControl* { return nullptr; };
  const Step Steps[] = {
      {"nothing active yet", -1, 'P', true, Password},
      {"from the user name", 0, 'P', true, Password},
      {"from the password box", 1, 'U', true, UserName},
      {"from a button", 2, 'U', true, UserName},
      {"a letter no label has", 2, 'Q', true, FirstButton},
      {"a disabled box", 0, 'P', false, UserName},
      {"nothing active, a disabled box", -1, 'P', false, Nothing},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    delete Form;
    Form = NewDemoForm();
    Form->Label1->SetCaption(u"&User:");
    Form->Label2->SetCaption(u"&Password:");
    Form->Pwd->SetEnabled(S.PasswordEnabled);
    Form->Show();
    Headless::RunUntilIdle();
    if (S.TabsFromUserName >= 0) ClickOn(Form->Txt);
    for (int32_t I = 0; I < S.TabsFromUserName; ++I)
      Headless::Tap(VK_TAB);
    Headless::Chord({VK_LMENU}, S.Letter);
    Headless::RunUntilIdle();
    EXPECT_EQ(Form->ControlEngine->ActiveControl(), S.Expected(Form));
    if (S.Expected(Form) == Form->Pwd) {
      // The keys go where the focus went.
      Headless::Type(u"x");
      Headless::RunUntilIdle();
      EXPECT_EQ(Form->Pwd->Text(), u"x");
      EXPECT_EQ(Form->Txt->Text(), u"");
    }
  }
}

}  // namespace
