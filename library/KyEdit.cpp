#include "library/KyEdit.h"

#include "platform/Clipbrd.h"
#include "platform/Streaming.h"
#include "platform/TextBoundaries.h"
#include "platform/WinApi.h"

namespace {

bool IsCtrl(TShiftState Shift) {
  return Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

}  // namespace

TKyEdit::TKyEdit(TComponent* AOwner) : TKyCustomEdit(AOwner) {}

void TKyEdit::SetReadOnly(bool Value) {
  if (Value == ReadOnly()) return;
  TKyCustomEdit::SetReadOnly(Value);
  Invalidate();
}

void TKyEdit::SetPassWordChar(Char Value) {
  TKyCustomEdit::SetPassWordChar(Value);
  if (Value != 0) FHistory.Clear();
}

String TKyEdit::PassWordCharText() const {
  return PassWordChar() == 0 ? String() : String(1, PassWordChar());
}

void TKyEdit::SetPassWordCharText(const String& Value) {
  if (Value.size() > 1) throw Exception(u"a password character is one character, or none");
  SetPassWordChar(Value.empty() ? Char(0) : Value[0]);
}

TColor TKyEdit::BoxColor() const {
  return !Enabled() || ReadOnly() ? clBtnFace : TKyCustomEdit::BoxColor();
}

TColor TKyEdit::TextColor() const {
  return Enabled() ? TKyCustomEdit::TextColor() : clGrayText;
}

// ---- History

void TKyEdit::TextReplaced(const TKyEditReplacement& Replacement) {
  if (FReplaying) return;
  if (PassWordChar() != 0 || !Replacement.Exact) {
    FHistory.Clear();
    return;
  }
  FHistory.Record(Replacement);
}

// A text that a program writes (or the maximum length cuts) is not the history's to undo.
void TKyEdit::CMTextChanged(TMessage& Message) {
  if (!ModelWriting()) FHistory.Clear();
  TKyCustomEdit::CMTextChanged(Message);
}

bool TKyEdit::Apply(const TKyEditReplacement& Step, bool Undoing) {
  const String& Out = Undoing ? Step.Inserted : Step.Removed;
  const String& In = Undoing ? Step.Removed : Step.Inserted;
  const auto End = Step.Position + static_cast<int32_t>(Out.size());
  FReplaying = true;
  int32_t At = Step.Position;
  const TComponentRef<TKyEdit> Self(this);
  const bool Alive = Model().Replace(TKyEditKind::Replacing, Step.Position, End, In, At);
  if (!Alive || !Self.Alive()) return false;  // Change deleted the edit
  FReplaying = false;
  const int32_t After = At + static_cast<int32_t>(In.size());
  Model().SetSelection(Undoing ? Step.SelectionBefore : TTextSelection{After, After});
  InvalidateEdited();
  return true;
}

void TKyEdit::Undo() {
  if (FHistory.UndoDepth() == 0) return;
  Apply(FHistory.TakeUndo(), true);
}

void TKyEdit::Redo() {
  if (FHistory.RedoDepth() == 0) return;
  Apply(FHistory.TakeRedo(), false);
}

// ---- Keys

bool TKyEdit::ReplaceAsUser(TKyEditKind Kind, const String& R, TKyEditPlace Place) {
  if (!Model().ReplaceSelection(Kind, R, Place)) return false;
  InvalidateEdited();
  return true;
}

// Deletes from the caret to Position, or the selection when there is one.
bool TKyEdit::DeleteTo(int32_t Position) {
  if (ReadOnly()) return true;
  if (!Model().HasSelection()) Model().SetSelection({Model().Selection().EndPos, Position});
  return ReplaceAsUser(TKyEditKind::Deleting, String(), TKyEditPlace::CaretAtStart);
}

bool TKyEdit::ConventionKey(Word Key, TShiftState Shift, bool& Alive) {
  Alive = true;
  const bool Ctrl = IsCtrl(Shift);
  const bool Shifted = Shift.Contains(ssShift);
  const bool ShiftOnly = Shift == TShiftState{ssShift};
  const String& T = Text();
  const int32_t Caret = Model().Selection().EndPos;
  const bool CanCopy = PassWordChar() == 0 && Model().HasSelection();
  if (Ctrl && !Shifted && Key == 'A') {
    SelectAll();
  } else if (Ctrl && !Shifted && Key == 'Z') {
    if (!ReadOnly()) Undo();  // the history may hold edits from before the box became read-only
  } else if (Ctrl && ((Shifted && Key == 'Z') || (!Shifted && Key == 'Y'))) {
    if (!ReadOnly()) Redo();
  } else if (Ctrl && (Key == VK_LEFT || Key == VK_RIGHT)) {
    FHistory.Close();
    const int32_t To = Key == VK_LEFT ? TextPrevWordStart(T, Caret) : TextNextWordEnd(T, Caret);
    Select(Shifted ? TTextSelection{Model().Selection().StartPos, To} : TTextSelection{To, To});
  } else if (Ctrl && !Shifted && Key == VK_BACK) {
    Alive = DeleteTo(TextPrevWordStart(T, Caret));
  } else if (Ctrl && !Shifted && Key == VK_DELETE) {
    Alive = DeleteTo(TextNextWordEnd(T, Caret));
  } else if (ShiftOnly && Key == VK_INSERT) {
    if (!ReadOnly())
      Alive = ReplaceAsUser(TKyEditKind::Pasting, Clipboard()->AsText(), TKyEditPlace::CaretAfter);
  } else if (Ctrl && !Shifted && Key == VK_INSERT) {
    if (CanCopy) CopyToClipboard();
  } else if (ShiftOnly && Key == VK_DELETE) {
    if (CanCopy && ReadOnly()) CopyToClipboard();
    if (CanCopy && !ReadOnly()) CutToClipboard();
  } else {
    return false;
  }
  return true;
}

// The conventions first; every other key goes to the classic table. OnKeyDown sees each key
// after the edit acted, as there.
void TKyEdit::KeyDown(Word& Key, TShiftState Shift) {
  const TComponentRef<TKyEdit> Self(this);
  bool Alive = true;
  const TTextSelection Before = Selection();
  if (!ConventionKey(Key, Shift, Alive)) {
    if (Key == VK_HOME || Key == VK_END || Key == VK_LEFT || Key == VK_RIGHT) FHistory.Close();
    TKyCustomEdit::KeyDown(Key, Shift);
    if (Self.Alive() && !(Selection() == Before)) OfferPrimary();
    return;
  }
  if (!Alive || !Self.Alive()) return;  // a change handler deleted the edit
  if (!(Selection() == Before)) OfferPrimary();
  FireKeyDownEvent(Key, Shift);
}

// ---- Mouse

void TKyEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKyEdit> Self(this);
  const int32_t Clicks = Mouse()->ClickCount();
  FHistory.Close();
  // The primary selection is read before the press moves the caret: it may be this edit's own.
  const String Primary =
      Button == mbMiddle && !ReadOnly() ? PrimarySelection()->AsText() : String();
  TKyCustomEdit::MouseDown(Button, Shift, X, Y);
  if (!Self.Alive()) return;  // OnMouseDown deleted the edit
  FSelectingWords = Button == mbLeft && Clicks >= 2;
  if (FSelectingWords) {
    const String& T = Text();
    if (Clicks == 2) {
      const int32_t Hit = PositionAt(X);
      const auto [From, To] = TextWordAt(T, Hit <= 0 ? 0 : KyEditPrevPos(T, Hit));
      Select({From, To});
    } else {
      Select({0, static_cast<int32_t>(T.size())});
    }
    OfferPrimary();
  } else if (!Primary.empty()) {
    ReplaceAsUser(TKyEditKind::Pasting, Primary, TKyEditPlace::CaretAfter);
  }
}

// After a double or triple click the words stay selected: moving the mouse before the release
// does not shrink them to the characters dragged over.
void TKyEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FSelectingWords) {
    FireMouseMoveEvent(Shift, X, Y);
    return;
  }
  TKyCustomEdit::MouseMove(Shift, X, Y);
}

void TKyEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKyEdit> Self(this);
  const bool Dragged = Button == mbLeft && !FSelectingWords;
  FSelectingWords = false;
  TKyCustomEdit::MouseUp(Button, Shift, X, Y);
  if (Self.Alive() && Dragged) OfferPrimary();
}

void TKyEdit::OfferPrimary() {
  if (PassWordChar() != 0 || !Model().HasSelection()) return;
  PrimarySelection()->SetAsText(SelText());
}

// ---- Form files

bool KyRegisterEditStreaming() {
  static const bool Registered = RegisterStreamedClass(
      typeid(TKyEdit),
      {"TKyEdit",
       "TKyCustomEdit",
       Published::Constructor<TKyEdit>(),
       {
           // A password box's text is a secret: it is never written to a form file.
           Published::Text<TKyEdit>("Text", &TKyEdit::Text, &TKyEdit::SetText)
               .StoredUnless(&TKyEdit::HasPassWordChar),
           Published::Number<TKyEdit>("MaxLength", &TKyEdit::MaxLength, &TKyEdit::SetMaxLength, 0),
           Published::Text<TKyEdit>("PassWordChar", &TKyEdit::PassWordCharText,
                                    &TKyEdit::SetPassWordCharText),
           Published::Boolean<TKyEdit>("ReadOnly", &TKyEdit::ReadOnly, &TKyEdit::SetReadOnly,
                                       false),
           Published::Number<TKyEdit>("SelectColor", &TKyEdit::SelectColor,
                                      &TKyEdit::SetSelectColor, clHighlight),
           Published::Number<TKyEdit>("SelectFontColor", &TKyEdit::SelectFontColor,
                                      &TKyEdit::SetSelectFontColor, clWhite),
           Published::EventOf<TKyEdit, TNotifyEvent>("OnChange", &TKyEdit::SetOnChange),
       },
       {},
       {}});
  return Registered;
}

namespace {

// Also as a shared library loads, for programs that include none of its headers.
const bool KyEditStreamedOnLoad = KyRegisterEditStreaming();

}  // namespace
