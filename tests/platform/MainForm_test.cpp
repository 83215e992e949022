// The application's main form: the first form CreateForm makes, and forgotten when it is
// deleted (also by its own OnCreate), so that nothing later reaches a freed form through
// MainForm. The main form is the program's, so this program holds one test.

#include <gtest/gtest.h>

#include "platform/Forms.h"

namespace {

// Deletes itself in its OnCreate.
class TShortLivedForm : public TForm {
 public:
  explicit TShortLivedForm(TComponent* AOwner) : TForm(AOwner) {
    SetOnCreate([this](TObject*) { delete this; });
  }
};

TEST(MainForm, IsTheFirstFormCreatedAndIsForgottenWhenDeleted) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  TForm* First = nullptr;
  TForm* Second = nullptr;
  Application->CreateForm(First);
  Application->CreateForm(Second);
  EXPECT_EQ(Application->MainForm(), First);
  delete First;
  EXPECT_EQ(Application->MainForm(), nullptr);
  delete Second;

  TShortLivedForm* Gone = nullptr;
  Application->CreateForm(Gone);
  EXPECT_EQ(Application->MainForm(), nullptr);
  // A form made afterwards, perhaps where the deleted one was, is the next main form.
  TForm* Next = nullptr;
  Application->CreateForm(Next);
  EXPECT_EQ(Application->MainForm(), Next);
  delete Next;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
