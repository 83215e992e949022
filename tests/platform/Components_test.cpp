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

// The lists are searched from the back, where deletion mostly happens: a component deleted
// from anywhere leaves exactly its own place, in its owner's list and its parent's.
TEST(Ownership, AComponentDeletedFromAnyPlaceLeavesTheOthersInOrder) {
  ShownForm Form;
  std::vector<TLabel*> Labels;
  for (int I = 0; I < 5; ++I) {
    Labels.push_back(new TLabel(Form.get()));
    Labels.back()->SetParent(Form);
  }
  for (int Gone : {2, 4, 0}) {
    delete Labels[static_cast<size_t>(Gone)];
    Labels[static_cast<size_t>(Gone)] = nullptr;
  }
  ASSERT_EQ(Form->ComponentCount(), 2);
  ASSERT_EQ(Form->ControlCount(), 2);
  EXPECT_EQ(Form->Components(0), Labels[1]);
  EXPECT_EQ(Form->Components(1), Labels[3]);
  EXPECT_EQ(Form->Controls(0), Labels[1]);
  EXPECT_EQ(Form->Controls(1), Labels[3]);
}

// A colour set on a window reaches every child that follows its parent's, through windowed
// children too, and only those; a child that sets its own stops following.
TEST(Colour, AWindowsColourReachesTheChildrenThatFollowIt) {
  ShownForm Form;
  auto* Following = new TLabel(Form.get());
  Following->SetParent(Form);
  auto* Own = new TLabel(Form.get());
  Own->SetParent(Form);
  Own->SetColor(clYellow);
  auto* Panel = new TWinControl(Form.get());
  Panel->SetParent(Form);
  Panel->SetParentColor(true);
  auto* Inner = new TLabel(Form.get());
  Inner->SetParent(Panel);
  ASSERT_EQ(Following->Color(), clBtnFace);

  Form->SetColor(clLime);
  EXPECT_EQ(Following->Color(), clLime);
  EXPECT_TRUE(Following->ParentColor());
  EXPECT_EQ(Own->Color(), clYellow);
  EXPECT_FALSE(Own->ParentColor());
  EXPECT_EQ(Panel->Color(), clLime);
  EXPECT_EQ(Inner->Color(), clLime);

  Following->SetColor(clRed);
  Form->SetColor(clBlue);
  EXPECT_EQ(Following->Color(), clRed);
  EXPECT_FALSE(Following->ParentColor());
  EXPECT_EQ(Inner->Color(), clBlue);
}

// A child's handler of the change may delete another child, or the window itself.
TEST(Colour, AChildsHandlerMayDeleteASiblingOrTheWindowMidway) {
  for (bool DeleteWindow : {false, true}) {
    SCOPED_TRACE(DeleteWindow ? "the window" : "a sibling");
    auto* Form = new TForm(nullptr);
    auto* First = new TLabel(Form);
    First->SetParent(Form);
    auto* Second = new TLabel(Form);
    Second->SetParent(Form);
    const TComponentRef<TForm> Alive(Form);
    First->WindowProc = [&](TMessage& Message) {
      if (Message.Msg == CM_PARENTCOLORCHANGED) {
        if (DeleteWindow)
          delete Form;
        else
          delete Second;
      }
    };
    Form->SetColor(clAqua);
    if (DeleteWindow) {
      EXPECT_FALSE(Alive.Alive());
    } else {
      EXPECT_EQ(Form->ControlCount(), 1);
      delete Form;
    }
  }
}

}  // namespace
