#pragma once
// The edit box as form files and people expect it: TKyEdit publishes the edit's properties
// (the "custom" class keeps them unpublished) and adds the editing conventions of desktop text
// boxes on top of the classic key table:
//
//   Ctrl+A                   select the whole text
//   Ctrl+Z                   undo; Ctrl+Shift+Z and Ctrl+Y redo (typing is undone a word at a
//                            time, a paste or a cut at once; a password box keeps no history)
//   Ctrl+Left, Ctrl+Right    to the start of the word before, the end of the word after (as
//                            Linux desktops move); with Shift the selection follows
//   Ctrl+Backspace           delete to the start of the word before (or the selection)
//   Ctrl+Delete              delete to the end of the word after (or the selection)
//   Shift+Insert             paste; Ctrl+Insert copy; Shift+Delete cut
//   double click             select the word under the pointer (or the spaces between words)
//   triple click             select the whole line
//   middle click             paste the primary selection at the pointer (X11)
//
// Words are where Pango's segmentation puts them, so Chinese and other scripts break as their
// readers expect. A text selected by the user becomes the desktop's primary selection, except
// in a password box. A disabled edit draws its text greyed on the button face, a read-only
// one on the button face, so that nobody types into them in vain.

#include "library/KyEditHistory.h"
#include "library/KySkinEdit.h"

class TKyEdit : public TKyCustomEdit {
 public:
  explicit TKyEdit(TComponent* AOwner);

  // The look follows the flag; a read-only edit sits on the button face.
  void SetReadOnly(bool Value) override;
  // A password box keeps no history: setting one forgets it.
  void SetPassWordChar(Char Value) override;
  bool HasPassWordChar() const { return PassWordChar() != 0; }
  // The password character as form files hold it: one character, or "" for none.
  String PassWordCharText() const;
  // Throws for a text of more than one character.
  void SetPassWordCharText(const String& Value);

  // Undo and redo as Ctrl+Z and Ctrl+Y do them; each calls Change and repaints. Nothing to
  // undo or redo does nothing.
  void Undo();
  void Redo();
  bool CanUndo() const { return FHistory.UndoDepth() > 0; }
  bool CanRedo() const { return FHistory.RedoDepth() > 0; }
  size_t UndoDepth() const { return FHistory.UndoDepth(); }
  size_t RedoDepth() const { return FHistory.RedoDepth(); }

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void TextReplaced(const TKyEditReplacement& Replacement) override;
  void CMTextChanged(TMessage& Message) override;
  TColor BoxColor() const override;
  TColor TextColor() const override;

 private:
  // One of the conventions above; false when the key is the classic table's.
  bool ConventionKey(Word Key, TShiftState Shift, bool& Alive);
  // Replaces the selection as the clipboard keys do; false when a handler deleted the edit.
  bool ReplaceAsUser(TKyEditKind Kind, const String& R, TKyEditPlace Place);
  bool DeleteTo(int32_t Position);
  bool Apply(const TKyEditReplacement& Step, bool Undoing);
  // Makes a selection the user made the primary selection (never a password's).
  void OfferPrimary();

  TKyEditHistory FHistory;
  bool FReplaying = false;       // an undo or redo is being stored: it is no new step
  bool FSelectingWords = false;  // the press was a double or triple click: no drag
};

// Registers TKyEdit with form streaming (platform/Streaming.h); returns true. Every program
// that includes this header calls it as it starts.
bool KyRegisterEditStreaming();
inline const bool KyEditStreamed = KyRegisterEditStreaming();
