// The login form's own form file: what it builds is the dialog the form always showed, pixel
// for pixel; the file is exactly what the writer makes of that form; its fields follow the
// labels; and mutations of the file load or fail whole.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "library/KySkinEngine.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"
#include "support/DemoForm.h"
#include "support/FormFileMutations.h"

namespace {

// The settings and labels of the login form, as its code made them before they moved into
// the form file; then its OnCreate.
TForm1* NewDemoFormBuiltInCode() {
  auto* Form = new TForm1(nullptr);
  Form->SetLeft(0);
  Form->SetTop(0);
  Form->SetBorderStyle(bsDialog);
  Form->SetCaption(u"Tessaly Demo");
  Form->SetClientWidth(228);
  Form->SetClientHeight(128);
  Form->SetColor(clBtnFace);
  Form->SetDoubleBuffered(true);
  Form->Font()->SetCharset(DEFAULT_CHARSET);
  Form->Font()->SetColor(clWindowText);
  Form->Font()->SetHeight(-11);
  Form->Font()->SetName(u"Tahoma");
  Form->Font()->SetStyle({});
  Form->SetPosition(poDesktopCenter);
  Form->SetPixelsPerInch(96);
  Form->SetTextHeight(13);
  Form->SetOnCreate([Form](TObject* Sender) { Form->FormCreate(Sender); });
  Form->SetOnMouseDown([Form](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                              int32_t Y) { Form->FormMouseDown(Sender, Button, Shift, X, Y); });
  struct LabelSetting {
    const char16_t* Name;
    int32_t Left, Top, Width, Height;
    const char16_t* Caption;
  };
  for (const LabelSetting& L : {LabelSetting{u"Label1", 24, 16, 48, 13, u"用户名："},
                                LabelSetting{u"Label2", 24, 48, 39, 13, u"密 码："}}) {
    auto* Label = new TLabel(Form);
    Label->SetName(L.Name);
    Label->SetParent(Form);
    Label->SetBounds(L.Left, L.Top, L.Width, L.Height);
    Label->SetCaption(L.Caption);
  }
  Form->AfterConstruction();
  return Form;
}

std::string DemoFormFileText() {
  return std::string(FormFileTextOf(typeid(TForm1)));
}

class DemoFormFile : public testing::Test {
 protected:
  void SetUp() override { Headless::Use(); }
};

TEST_F(DemoFormFile, BuildsTheDialogThatTheCodeBuiltPixelForPixel) {
  const std::unique_ptr<TForm1> FromFile(NewDemoForm());
  const std::unique_ptr<TForm1> InCode(NewDemoFormBuiltInCode());
  FromFile->Show();
  InCode->Show();
  Headless::RunUntilIdle();

  ASSERT_EQ(FromFile->ClientWidth(), 228);
  ASSERT_EQ(FromFile->ClientHeight(), 128);
  EXPECT_EQ(FromFile->Left(), InCode->Left());
  EXPECT_EQ(FromFile->Top(), InCode->Top());
  EXPECT_EQ(Headless::FormText(FromFile.get()), Headless::FormText(InCode.get()));
  int Different = 0;
  for (int32_t Y = 0; Y < 128; ++Y)
    for (int32_t X = 0; X < 228; ++X)
      Different += Headless::Pixel(FromFile.get(), X, Y) != Headless::Pixel(InCode.get(), X, Y);
  EXPECT_EQ(Different, 0);
  // The picture is the dialog, not two blank forms alike: the labels left ink.
  int Ink = 0;
  for (int32_t X = 24; X < 72; ++X)
    Ink += Headless::Pixel(FromFile.get(), X, 22) != Headless::Pixel(FromFile.get(), 0, 0);
  EXPECT_GT(Ink, 0);
}

// The file holds what the writer stores of the form it builds, no more and no less, in the
// writer's order: a reader of the file sees exactly the settings that differ from the defaults.
TEST_F(DemoFormFile, IsWhatTheWriterMakesOfTheFormItBuilds) {
  const std::string Text = DemoFormFileText();
  ASSERT_FALSE(Text.empty());
  const std::unique_ptr<TForm1> Form(new TForm1(nullptr));
  ASSERT_TRUE(ReadFormFileOf(Form.get()));
  EXPECT_EQ(Form->ControlEngine, nullptr);  // OnCreate is CreateForm's to run
  EXPECT_EQ(WriteComponentFile(Form.get()), Text);
}

TEST_F(DemoFormFile, PointsTheLabelFieldsAtItsLabelsUntilTheyGo) {
  const std::unique_ptr<TForm1> Form(NewDemoForm());
  ASSERT_NE(Form->Label1, nullptr);
  ASSERT_NE(Form->Label2, nullptr);
  EXPECT_EQ(Form->Label1->Caption(), u"用户名：");
  EXPECT_EQ(Form->Label2->Caption(), u"密 码：");
  EXPECT_EQ(Form->Label1->Parent(), Form.get());
  delete Form->Label1;
  EXPECT_EQ(Form->Label1, nullptr);
  EXPECT_NE(Form->Label2, nullptr);
}

TEST_F(DemoFormFile, AComponentOfTheWrongClassForAFieldFailsTheWholeFile) {
  std::string Text = DemoFormFileText();
  const size_t Label1 = Text.find("\"class\": \"TLabel\"");
  ASSERT_NE(Label1, std::string::npos);
  Text.replace(Label1, 17, "\"class\": \"TKyControlEngine\"");
  // The engine has no Left or Caption: keep only what it publishes.
  const size_t From = Text.find("\"properties\"", Label1);
  Text.erase(From, Text.find('}', From) + 1 - From);
  Text.insert(From, "\"properties\": { \"TagretControl\": \"Form1\" }");
  const std::unique_ptr<TForm1> Form(new TForm1(nullptr));
  try {
    ReadComponentFile(Form.get(), Text, "demo/Unit1.form.json");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("demo/Unit1.form.json: Label1: its class "
                                         "TKyControlEngine does not fit the field Label1"),
              std::string::npos)
        << E.what();
  }
  EXPECT_EQ(Form->ComponentCount(), 0);
  EXPECT_EQ(Form->Label1, nullptr);
  EXPECT_EQ(Form->ControlEngine, nullptr);
}

// Each mutation of the demo's own file either builds the form (and its OnCreate runs) or fails
// with one Exception that names the file, leaving nothing behind (run it under asan for leaks
// and overflows; TESSALY_FORM_FUZZ_CASES makes the run longer).
TEST_F(DemoFormFile, MutationsOfTheFileLoadOrFailWhole) {
  const std::string Seed = DemoFormFileText();
  const size_t FormsBefore = Headless::OpenForms().size();
  std::mt19937 Random(1216);
  int Loaded = 0;
  for (int Case = 0, Cases = FormFuzzCases(2000); Case < Cases; ++Case) {
    const std::string Text = MutatedFormFile(Seed, Random);
    const std::unique_ptr<TForm1> Form(new TForm1(nullptr));
    try {
      ReadComponentFile(Form.get(), Text, "demo/Unit1.form.json");
      ++Loaded;
    } catch (const Exception& E) {
      EXPECT_EQ(std::string(E.what()).rfind("demo/Unit1.form.json: ", 0), 0u) << E.what();
      EXPECT_EQ(Form->ComponentCount(), 0) << Text;
      EXPECT_EQ(Form->Label1, nullptr) << Text;
      EXPECT_EQ(Form->Label2, nullptr) << Text;
    }
    EXPECT_EQ(Headless::OpenForms().size(), FormsBefore);
  }
  EXPECT_GT(Loaded, 0);
}

}  // namespace
