#pragma once
// The modal message box behind ShowMessage.

#include "platform/Forms.h"

class TLabel;
class TButton;

class TMessageForm : public TForm {
 public:
  TMessageForm(TComponent* AOwner, const String& Text);
  const String& MessageText() const { return FText; }
  // The caption, text and button as the desktop's message boxes copy them with Ctrl+C.
  String ClipboardReport() const;

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;

 private:
  String FText;
  TLabel* FLabel = nullptr;
  TButton* FButton = nullptr;
};
