#pragma once
// The modal message box behind ShowMessage.

#include "platform/Forms.h"

class TLabel;
class TButton;

class TMessageForm : public TForm {
 public:
  TMessageForm(TComponent* AOwner, const String& Text);
  // The text as given; Ctrl+C copies it so, line breaks included, however the box shows it.
  const String& MessageText() const { return FText; }

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;

 private:
  String FText;
  TLabel* FLabel = nullptr;
  TButton* FButton = nullptr;
};
