#include "demo/Unit1.h"

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "platform/Dialogs.h"

TForm1* Form1 = nullptr;

// The form's settings and labels, as its form file describes them.
TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  SetLeft(0);
  SetTop(0);
  SetBorderStyle(bsDialog);
  SetCaption(u"Tessaly Demo");
  SetClientWidth(228);
  SetClientHeight(128);
  SetColor(clBtnFace);
  SetDoubleBuffered(true);
  Font()->SetCharset(DEFAULT_CHARSET);
  Font()->SetColor(clWindowText);
  Font()->SetHeight(-11);
  Font()->SetName(u"Tahoma");
  Font()->SetStyle({});
  SetPosition(poDesktopCenter);
  SetPixelsPerInch(96);
  SetTextHeight(13);
  SetOnCreate([this](TObject* Sender) { FormCreate(Sender); });
  SetOnMouseDown([this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                        int32_t Y) { FormMouseDown(Sender, Button, Shift, X, Y); });

  Label1 = new TLabel(this);
  Label1->SetName(u"Label1");
  Label1->SetParent(this);
  Label1->SetBounds(24, 16, 48, 13);
  Label1->SetCaption(u"用户名：");

  Label2 = new TLabel(this);
  Label2->SetName(u"Label2");
  Label2->SetParent(this);
  Label2->SetBounds(24, 48, 39, 13);
  Label2->SetCaption(u"密 码：");
}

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
