#pragma once
// The modal message box and ShowMessage.

#include "platform/Forms.h"

// A modal message box captioned with the application's title, with the text on as many lines
// as it has and an OK button that Enter, Escape, Space and a click close. Ctrl+C copies its
// caption and text. Returns when the box is closed.
void ShowMessage(const String& Text);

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
