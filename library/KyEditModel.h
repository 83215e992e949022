#pragma once
// The edit box's text model: one line of text, a selection with an anchor end and a caret end,
// a maximum length, a password character, a read-only flag, and every rule that edits them:
// the one step that replaces a range, the caret keys, Backspace and Delete, typing (surrogate
// pairs in whole) and the clipboard keys' decisions. It knows nothing of windows, painting or
// the clipboard: the control that shows it carries out what the model decides, and tests run
// the key tables on a model alone.
//
// Positions count UTF-16 code units; a surrogate pair is one character for every step.

#include <cstdint>

#include "platform/System.h"

// The two ends of the selection, as positions between UTF-16 code units. StartPos is the
// anchor, EndPos the caret end; they may stand in either order.
struct TTextSelection {
  int32_t StartPos = 0;
  int32_t EndPos = 0;
  friend bool operator==(const TTextSelection&, const TTextSelection&) = default;
};

// ---- Surrogate pairs and the maximum length

// The halves of a surrogate pair: a character outside the Basic Multilingual Plane.
inline bool KyIsHighSurrogate(Char C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
inline bool KyIsLowSurrogate(Char C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}
// True when a surrogate pair starts at index I of S.
bool KyEditPairAt(const String& S, int32_t I);
// The position one character before or after P: a surrogate pair is stepped over as one.
int32_t KyEditPrevPos(const String& S, int32_t P);
int32_t KyEditNextPos(const String& S, int32_t P);
// How many code units of S a positive maximum length keeps: MaxLength, one less when that
// would split a surrogate pair, or all of S when it fits (or MaxLength is 0 or negative).
int32_t KyEditKeptLength(const String& S, int32_t MaxLength);

// What a text edit was, for those who keep a history of edits.
enum class TKyEditKind : uint8_t {
  Typing,     // a typed character
  Deleting,   // Backspace, Delete and their word forms
  Pasting,    // a paste, from the clipboard or the primary selection
  Cutting,    // a cut to the clipboard
  Replacing,  // any other replacement (SelText, a program's call)
};

// One replacement as it was stored: at Position, Removed gave way to Inserted. When the maximum
// length cut the end of the text, Removed and Inserted run to the ends of the old and new text.
struct TKyEditReplacement {
  TKyEditKind Kind = TKyEditKind::Replacing;
  int32_t Position = 0;
  String Removed;
  String Inserted;
  TTextSelection SelectionBefore;  // the selection when the edit began
  bool Exact = true;               // false when a message hook stored another text during the write
};

// What the model needs from the control that shows it. Each call may run a program's code
// (message hooks, the change event) that deletes the control and the model with it: a call
// answers false then, and the model touches nothing more.
class TKyEditModelOwner {
 public:
  // Stores Text as the control's text; the control applies the maximum length (through
  // TKyEditModel::StoreText and KeptLength) as it does for every write.
  virtual bool WriteText(const String& Text) = 0;
  // The model has replaced a range of its text where it stands (the text is not yet cut to the
  // maximum length): the control handles it as it handles every write of its text.
  virtual bool TextWrittenInPlace() = 0;
  // A replacement has been stored; called before Changed.
  virtual void Replaced(const TKyEditReplacement& Replacement) = 0;
  // The edit is complete as far as the text goes: the control's change event.
  virtual bool Changed() = 0;

 protected:
  ~TKyEditModelOwner() = default;
};

// What a clipboard key asks of the control; the model cannot reach the clipboard.
enum class TKyEditCommand : uint8_t { None, Copy, Cut, Paste };

// Where the selection goes after a replacement of the selection.
enum class TKyEditPlace : uint8_t {
  CaretAtStart,    // a caret where the replaced range began (deleting)
  CaretAfter,      // a caret after the inserted text (typing, pasting)
  SelectInserted,  // the inserted text selected (SelText)
};

class TKyEditModel {
 public:
  // Without an owner, writes store the text cut to the maximum length and changes call nothing.
  explicit TKyEditModel(TKyEditModelOwner* Owner = nullptr) : FOwner(Owner) {}

  const String& Text() const { return FText; }
  // Stores Value as it is and holds both selection ends within it; false, and nothing
  // changes, when Value equals the text. The maximum length is the writer's to apply.
  bool StoreText(const String& Value);
  // Writes Value as an edit does (through the owner, which applies the maximum length), with
  // no change event: the way a program sets the text.
  bool SetText(const String& Value);

  const TTextSelection& Selection() const { return FSelection; }
  // Both ends clamped to the text.
  void SetSelection(TTextSelection Value);
  int32_t SelStart() const;   // the lower end
  int32_t SelLength() const;  // upper end - lower end
  int32_t SelEnd() const;     // the upper end
  String SelText() const;
  bool HasSelection() const { return FSelection.StartPos != FSelection.EndPos; }
  // A position outside the text is ignored; otherwise the selection collapses to it.
  void SetSelStart(int32_t Value);
  // Moves the caret end to StartPos + Value, clamped to the text; a negative value selects
  // backwards from the anchor.
  void SetSelLength(int32_t Value);
  void SelectAll() { FSelection = {0, Length()}; }

  int32_t MaxLength() const { return FMaxLength; }
  // 0 or negative: no limit. The model only stores it; cutting the text is the owner's step.
  void SetMaxLength(int32_t Value) { FMaxLength = Value; }
  // How much of S the maximum length keeps.
  int32_t KeptLength(const String& S) const { return KyEditKeptLength(S, FMaxLength); }
  Char PassWordChar() const { return FPassWordChar; }
  void SetPassWordChar(Char Value) { FPassWordChar = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  int32_t Length() const { return static_cast<int32_t>(FText.size()); }

  // The first code unit that may differ from the text as it stood at the last ForgetChanges
  // (String::npos when none does), so that a layout of the text redoes only its end.
  size_t ChangedFrom() const { return FChangedFrom; }
  void ForgetChanges() { FChangedFrom = String::npos; }

  // ---- Edits: each false when the owner reported that everything was deleted.

  // The one way the text changes: Lo .. Hi (clamped to the text, and widened or moved out of a
  // surrogate pair) becomes R, the text is written (the maximum length applies), the owner
  // hears of the replacement and the change event runs. NewLo receives the start of the
  // replaced range. The selection is the caller's to place afterwards.
  bool Replace(TKyEditKind Kind, int32_t Lo, int32_t Hi, const String& R, int32_t& NewLo);
  // Replace on the selection, then the selection placed as Place says, clamped to the text.
  bool ReplaceSelection(TKyEditKind Kind, const String& R, TKyEditPlace Place);

  // The caret and editing keys, as a key-down: with Shift alone only the caret end moves;
  // otherwise Backspace and Delete delete (unless read-only) and the caret keys move and
  // collapse. Ctrl and Alt add nothing. Other keys change nothing.
  bool KeyDown(Word Key, TShiftState Shift);
  // A typed character: 32 and above replaces the selection unless read-only (a high surrogate
  // waits for its low half; a lone half is never typed). Ctrl+C, Ctrl+V and Ctrl+X answer the
  // clipboard step in Command: copy and cut need a selection and no password character, a
  // read-only edit copies for Ctrl+X and pastes nothing.
  bool KeyPress(Char Key, TKyEditCommand& Command);

 private:
  bool Write(const String& Value);
  void NoteChangeFrom(size_t Position);

  TKyEditModelOwner* FOwner;
  String FText;
  TTextSelection FSelection;
  int32_t FMaxLength = 0;
  Char FPassWordChar = 0;
  bool FReadOnly = false;
  Char FPendingHigh = 0;    // a typed high surrogate waiting for its low half
  size_t FChangedFrom = 0;  // nothing has been laid out yet: all of the text is new
};
