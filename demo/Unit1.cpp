#include "demo/Unit1.h"

#include <string>

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "platform/Dialogs.h"
#include "platform/Streaming.h"

TForm1* Form1 = nullptr;

// Unit1.form.json, built into the program (see demo/CMakeLists.txt).
extern const std::string_view Unit1FormFile;

// The form's settings and its two labels come from its form file, which names these methods
// for its events and fills these fields; FormCreate then makes the engine and the controls.
bool RegisterForm1() {
  return RegisterStreamedClass(
             typeid(TForm1),
             {"TForm1",
              "TForm",
              Published::Constructor<TForm1>(),
              {},
              {
                  Published::Method<TForm1, TNotifyEvent>("FormCreate", &TForm1::FormCreate),
                  Published::Method<TForm1, TNotifyEvent>("ControlClick", &TForm1::ControlClick),
                  Published::Method<TForm1, TMouseEvent>("FormMouseDown", &TForm1::FormMouseDown),
              },
              {
                  Published::Field<TForm1, TLabel>("Label1", &TForm1::Label1),
                  Published::Field<TForm1, TLabel>("Label2", &TForm1::Label2),
              }}) &&
         RegisterFormFile(typeid(TForm1), Unit1FormFile, std::string(TForm1::FormFile));
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

// The controls join the engine in the order that is also the Tab order: the two buttons, the
// user name, the password. Each property is set in the order the login form always has.
void TForm1::FormCreate(TObject*) {
  ControlEngine = new TKyControlEngine(this);
  ControlEngine->SetTagretControl(this);

  const TNotifyEvent OnClick = [this](TObject* Sender) { ControlClick(Sender); };

  Control = new TKySkinButton(this);
  Control->SetOnClick(OnClick);
  Control->SetControlEngine(ControlEngine);
  Control->SetWidth(75);
  Control->SetCaption(u"确定");
  Control->SetHeight(25);
  Control->SetLeft(24);
  Control->SetTop(80);

  Control = new TKySkinButton(this);
  Control->SetOnClick(OnClick);
  Control->SetCaption(u"取消");
  Control->SetControlEngine(ControlEngine);
  Control->SetWidth(75);
  Control->SetLeft(128);
  Control->SetTop(80);
  Control->SetHeight(25);

  Txt = new TKyCustomEdit(this);
  Txt->SetLeft(74);
  Txt->SetWidth(131);
  Txt->SetControlEngine(ControlEngine);
  Txt->SetTop(11);

  Pwd = new TKyCustomEdit(this);
  Pwd->SetLeft(74);
  Pwd->SetWidth(131);
  Pwd->SetPassWordChar(u'*');
  Pwd->SetControlEngine(ControlEngine);
  Pwd->SetTop(42);

  // A screen reader names each box by its label.
  if (Label1 != nullptr) Label1->SetFocusControl(Txt);
  if (Label2 != nullptr) Label2->SetFocusControl(Pwd);

  for (TComponent* Field : std::initializer_list<TComponent*>{ControlEngine, Control, Txt, Pwd})
    FreeNotification(Field);
}

void TForm1::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == ControlEngine) ControlEngine = nullptr;
  if (AComponent == Control) Control = nullptr;
  if (AComponent == Txt) Txt = nullptr;
  if (AComponent == Pwd) Pwd = nullptr;
  if (AComponent == Label1) Label1 = nullptr;
  if (AComponent == Label2) Label2 = nullptr;
}

// Either button: the sender is not looked at. The password is shown as typed.
void TForm1::ControlClick(TObject*) {
  const String UserName = Txt != nullptr ? Txt->Text() : String();
  const String Password = Pwd != nullptr ? Pwd->Text() : String();
  ShowMessage(u"用户：" + UserName + u"\r\n密码：" + Password);
}

void TForm1::FormMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  SetFocus();
}

void TForm1::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_MOUSEWHEEL)
    CMMouseWheel(Message);
  else
    TForm::Dispatch(Message);
}

void TForm1::CMMouseWheel(TMessage& Message) {
  TForm::Dispatch(Message);
}
