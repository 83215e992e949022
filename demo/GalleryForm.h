#pragma once
// A form that shows the skin button in each state and each glyph layout, enabled and
// disabled, the skin edit plain, with a selection, scrolled, as a password box and read-only,
// and the published edit plain, disabled and read-only: for people looking at the skin and
// for pixel tests.

#include "library/KyEdit.h"
#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "platform/Forms.h"

class TGalleryForm : public TForm {
 public:
  explicit TGalleryForm(TComponent* AOwner);

  TKyControlEngine* Engine = nullptr;
  // The state row: normal, hot, pressed, disabled.
  TKySkinButton* StateButtons[4] = {};
  // Glyph layouts left, right, top, bottom: enabled, then disabled.
  TKySkinButton* LayoutButtons[2][4] = {};
  // The edits: plain, with a selection (shown while it has the focus), scrolled to the end of
  // a long line, password, read-only.
  enum { EditPlain, EditSelected, EditScrolled, EditPassword, EditReadOnly, EditCount };
  TKyCustomEdit* Edits[EditCount] = {};
  // The published edit, whose look tells when typing will not work.
  enum { KyEditPlain, KyEditDisabled, KyEditReadOnly, KyEditCount };
  TKyEdit* KyEdits[KyEditCount] = {};

 private:
  TKySkinButton* AddButton(const String& Caption, TRect Bounds);
  template <class Edit>
  Edit* AddEdit(const String& Text, TRect Bounds);
  TPicture FGlyph;
};
