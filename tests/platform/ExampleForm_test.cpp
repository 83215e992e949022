// The example of docs/testing-forms.md: an application's form tested through the offscreen
// window system. Keep the two in step.

#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"

namespace {

// The form under test: a label and a button that greets the user in a message box.
class TGreetingForm : public TForm {
 public:
  explicit TGreetingForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"Greeting");
    SetClientWidth(240);
    SetClientHeight(100);
    Label = new TLabel(this);
    Label->SetParent(this);
    Label->SetBounds(16, 16, 200, 17);
    Label->SetCaption(u"Press the button to be greeted.");
    Button = new TButton(this);
    Button->SetParent(this);
    Button->SetBounds(16, 48, 75, 23);
    Button->SetCaption(u"Greet");
    Button->SetOnClick([this](TObject*) { ButtonClick(); });
  }

  TLabel* Label;
  TButton* Button;
  int Greetings = 0;

 private:
  void ButtonClick() {
    ++Greetings;
    Label->SetCaption(u"Greeted.");
    ShowMessage(u"Hello, world!");
  }
};

TEST(GreetingForm, ClickingTheButtonShowsTheGreeting) {
  auto* Form = new TGreetingForm(nullptr);
  Form->Show();
  Headless::RunUntilIdle();

  // ShowMessage runs a loop of its own and returns only when the box is closed: what the
  // test does inside the box is queued beforehand and runs once that loop is idle.
  String BoxCaption, BoxText;
  Headless::WhenIdle([&] {
    TCustomForm* Box = Headless::OpenForms().back();  // the front-most form
    BoxCaption = Box->Caption();
    BoxText = Headless::FormText(Box);
    Headless::Tap(VK_RETURN);  // closes the box
  });
  Headless::Click(Form, {Form->Button->Left() + 10, Form->Button->Top() + 10});
  Headless::RunUntilIdle();

  EXPECT_EQ(Form->Greetings, 1);
  EXPECT_EQ(BoxCaption, Application->Title());
  EXPECT_EQ(BoxText, u"Hello, world!");
  EXPECT_EQ(Headless::OpenForms(), std::vector<TCustomForm*>{Form});  // the box is gone
  EXPECT_EQ(Headless::FormText(Form), u"Greeted.");
  EXPECT_EQ(Headless::Pixel(Form, 230, 90), ColorToRGB(clBtnFace));
  if (HasFailure()) Headless::SavePng(Form, "GreetingForm.png");
  delete Form;
}

}  // namespace
