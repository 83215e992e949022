#pragma once
// A form that shows the skin button in each state and each glyph layout, enabled and
// disabled: for people looking at the skin and for pixel tests.

#include "library/KySkinButtons.h"
#include "platform/Forms.h"

class TGalleryForm : public TForm {
 public:
  explicit TGalleryForm(TComponent* AOwner);

  TKyControlEngine* Engine = nullptr;
  // The state row: normal, hot, pressed, disabled.
  TKySkinButton* StateButtons[4] = {};
  // Glyph layouts left, right, top, bottom: enabled, then disabled.
  TKySkinButton* LayoutButtons[2][4] = {};

 private:
  TKySkinButton* AddButton(const String& Caption, TRect Bounds);
  TPicture FGlyph;
};
