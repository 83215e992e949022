#pragma once
// The demonstration's login form. Its settings and labels are in its form file,
// demo/Unit1.form.json: Application->CreateForm builds it from there, then runs FormCreate.

#include <string_view>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TKyControlEngine;
class TKySkinButton;
class TKyCustomEdit;

class TForm1 : public TForm {
 public:
  // CreateForm builds the form from this file, and throws if no unit registered it.
  static constexpr std::string_view FormFile = "demo/Unit1.form.json";

  explicit TForm1(TComponent* AOwner);

  TKyControlEngine* ControlEngine = nullptr;
  TKySkinButton* Control = nullptr;
  TKyCustomEdit* Txt = nullptr;
  TKyCustomEdit* Pwd = nullptr;

  // Pointed at the labels of the same names when the form file is read.
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;

  // Creates the engine, hosts it on the form, then the two buttons and the two boxes.
  void FormCreate(TObject* Sender);
  // Both buttons: shows the user name and the password in a message box.
  void ControlClick(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void Dispatch(TMessage& Message) override;

 protected:
  // The fields forget a control or engine that is deleted, so the click never reads a freed
  // box.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void CMMouseWheel(TMessage& Message);
};

extern TForm1* Form1;

// Registers TForm1 and its form file with the streaming (Unit1.cpp). Run from this header, so
// that every program that includes it links Unit1.cpp out of the demo's static library.
bool RegisterForm1();
inline const bool Form1Registered = RegisterForm1();
