#include "demo/Unit1.h"

#include "library/KySkinEngine.h"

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

void TForm1::FormCreate(TObject*) {
  ControlEngine = new TKyControlEngine(this);
  ControlEngine->SetTagretControl(this);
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
