#pragma once
// The modal message box and ShowMessage.

#include "platform/Forms.h"

// A modal message box captioned with the application's title, with the text on as many lines
// as it has and an OK button that Enter, Escape, Space and a click close. A text too large for
// the screen wraps and is cut with an ellipsis; Ctrl+C copies the whole text exactly as given.
// Returns when the box is closed.
void ShowMessage(const String& Text);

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
