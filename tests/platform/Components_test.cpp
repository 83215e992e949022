// Components and controls: text change notification, what an owner deletes and in which order,
// and free notification.

#include <gtest/gtest.h>

#include "platform/StdCtrls.h"
#include "support/FormFixture.h"

namespace {

using Journal = std::vector<std::string>;

// Writes its name into a journal when it is deleted, and what it learns of deleted partners.
template <typename Base>
class TLogged : public Base {
 public:
  TLogged(TComponent* AOwner, Journal& Log, std::string Name)
      : Base(AOwner), FLog(Log), FName(std::move(Name)) {}
  ~TLogged() override { FLog.push_back("delete " + FName); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove) FLog.push_back(FName + " forgets a partner");
    Base::Notification(AComponent, Operation);
  }

 private:
  Journal& FLog;
  std::string FName;
};

TEST(TextChange, CMTextChangedFollowsOnlyARealChangeWithTheNewTextInPlace) {
  ShownForm Form;
  auto* Label = new TLabel(Form.get());
  Label->SetParent(Form);
  std::vector<String> Seen;
  MessageRecorder Recorder(Label, [&](UINT Msg) {
    if (Msg == CM_TEXTCHANGED) Seen.push_back(Label->Caption());
    return Msg == CM_TEXTCHANGED;
  });
  Label->SetCaption(u"One");
  Label->SetCaption(u"One");
  Label->SetText(u"Two");
  Label->SetCaption(u"");
  Label->SetCaption(u"");
  EXPECT_EQ(Seen, (std::vector<String>{u"One", u"Two", u""}));
}

// Parented children go before the other components their form owns, whatever order they were
// created in; children parented to the form but owned elsewhere go with the form too.
TEST(Ownership, AWindowDeletesItsChildrenBeforeItsOtherComponents) {
  struct OrderCase {
    const char* Name;
    bool ComponentFirst;
  };
  for (const OrderCase& Case :
       {OrderCase{"component created first", true}, OrderCase{"component created last", false}}) {
    SCOPED_TRACE(Case.Name);
    Journal Log;
    auto* Form = new TForm(nullptr);
    TComponent* Component = nullptr;
    if (Case.ComponentFirst) Component = new TLogged<TComponent>(Form, Log, "component");
    auto* Child = new TLogged<TLabel>(Form, Log, "child");
    Child->SetParent(Form);
    if (!Case.ComponentFirst) Component = new TLogged<TComponent>(Form, Log, "component");
    TComponent Elsewhere(nullptr);
    auto* Adopted = new TLogged<TLabel>(&Elsewhere, Log, "adopted");
    Adopted->SetParent(Form);
    Form->Show();
    Headless::RunUntilIdle();
    ASSERT_NE(Component, nullptr);

    delete Form;
    EXPECT_EQ(Log, (Journal{"delete adopted", "delete child", "delete component"}));
    EXPECT_EQ(Elsewhere.ComponentCount(), 0);
  }
}

TEST(Ownership, AComponentDeletedFirstLeavesItsOwner) {
  Journal Log;
  auto* Form = new TForm(nullptr);
  auto* Component = new TLogged<TComponent>(Form, Log, "component");
  auto* Child = new TLogged<TLabel>(Form, Log, "child");
  Child->SetParent(Form);
  ASSERT_EQ(Form->ComponentCount(), 2);
  delete Component;
  delete Child;
  EXPECT_EQ(Form->ComponentCount(), 0);
  EXPECT_EQ(Form->ControlCount(), 0);
  delete Form;
  EXPECT_EQ(Log, (Journal{"delete component", "delete child"}));
}

TEST(Ownership, FreeNotificationTellsThePartnerThatStaysOnly) {
  Journal Log;
  auto* A = new TLogged<TComponent>(nullptr, Log, "A");
  auto* B = new TLogged<TComponent>(nullptr, Log, "B");
  auto* C = new TLogged<TComponent>(nullptr, Log, "C");
  A->FreeNotification(B);
  A->FreeNotification(C);
  A->RemoveFreeNotification(C);
  delete B;
  delete C;
  delete A;
  EXPECT_EQ(Log, (Journal{"delete B", "A forgets a partner", "delete C", "delete A"}));
}

}  // namespace
