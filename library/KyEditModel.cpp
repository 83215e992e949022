#include "library/KyEditModel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "library/KySkinCommon.h"
#include "platform/WinApi.h"

namespace {

constexpr Char kCtrlC = 3;
constexpr Char kCtrlV = 22;
constexpr Char kCtrlX = 24;

int32_t LengthOf(const String& S) {
  return static_cast<int32_t>(S.size());
}

int32_t Clamp(int64_t P, int32_t Len) {
  return static_cast<int32_t>(P < 0 ? 0 : P > Len ? Len : P);
}

// The length of the common beginning of A and B, compared a block at a time.
size_t CommonPrefix(const String& A, const String& B) {
  const size_t N = std::min(A.size(), B.size());
  constexpr size_t kBlock = 256;
  size_t I = 0;
  while (I + kBlock <= N && std::memcmp(A.data() + I, B.data() + I, kBlock * sizeof(Char)) == 0)
    I += kBlock;
  while (I < N && A[I] == B[I])
    ++I;
  return I;
}

}  // namespace

// ---- Surrogate pairs and the maximum length

bool KyEditPairAt(const String& S, int32_t I) {
  return I >= 0 && I + 1 < LengthOf(S) && KyIsHighSurrogate(S[static_cast<size_t>(I)]) &&
         KyIsLowSurrogate(S[static_cast<size_t>(I) + 1]);
}

int32_t KyEditPrevPos(const String& S, int32_t P) {
  if (P <= 0) return 0;
  return KyEditPairAt(S, P - 2) ? P - 2 : P - 1;
}

int32_t KyEditNextPos(const String& S, int32_t P) {
  if (P >= LengthOf(S)) return LengthOf(S);
  return KyEditPairAt(S, P) ? P + 2 : P + 1;
}

int32_t KyEditKeptLength(const String& S, int32_t MaxLength) {
  if (MaxLength <= 0 || MaxLength >= LengthOf(S)) return LengthOf(S);
  return KyEditPairAt(S, MaxLength - 1) ? MaxLength - 1 : MaxLength;
}

// ---- Text and selection

bool TKyEditModel::StoreText(const String& Value) {
  // Compared a block at a time: a program may write a long text that is mostly the same.
  const size_t Same = CommonPrefix(FText, Value);
  if (Same == Value.size() && Same == FText.size()) return false;
  FText = Value;
  NoteChangeFrom(Same);
  SetSelection(FSelection);
  return true;
}

void TKyEditModel::NoteChangeFrom(size_t Position) {
  FChangedFrom = std::min(FChangedFrom, Position);
}

bool TKyEditModel::Write(const String& Value) {
  if (FOwner != nullptr) return FOwner->WriteText(Value);
  StoreText(Value.substr(0, static_cast<size_t>(KeptLength(Value))));
  return true;
}

bool TKyEditModel::SetText(const String& Value) {
  return Write(Value);
}

void TKyEditModel::SetSelection(TTextSelection Value) {
  FSelection = {Clamp(Value.StartPos, Length()), Clamp(Value.EndPos, Length())};
}

int32_t TKyEditModel::SelStart() const {
  return IntMin(FSelection.StartPos, FSelection.EndPos);
}

int32_t TKyEditModel::SelEnd() const {
  return IntMax(FSelection.StartPos, FSelection.EndPos);
}

int32_t TKyEditModel::SelLength() const {
  return SelEnd() - SelStart();
}

String TKyEditModel::SelText() const {
  const int32_t Lo = Clamp(SelStart(), Length());
  const int32_t Hi = Clamp(SelEnd(), Length());
  return FText.substr(static_cast<size_t>(Lo), static_cast<size_t>(Hi - Lo));
}

void TKyEditModel::SetSelStart(int32_t Value) {
  if (Value < 0 || Value > Length()) return;
  FSelection = {Value, Value};
}

void TKyEditModel::SetSelLength(int32_t Value) {
  FSelection.EndPos = Clamp(int64_t{FSelection.StartPos} + Value, Length());
}

// ---- Replacing

bool TKyEditModel::Replace(TKyEditKind Kind, int32_t Lo, int32_t Hi, const String& R,
                           int32_t& NewLo) {
  SetSelection(FSelection);
  const TTextSelection Before = FSelection;
  const int32_t Len = Length();
  Lo = Clamp(Lo, Len);
  Hi = Clamp(Hi, Len);
  if (Hi < Lo) std::swap(Lo, Hi);
  // An end inside a surrogate pair moves out of it: a caret to before the pair, a range to
  // take the whole pair.
  if (Lo == Hi) {
    if (KyEditPairAt(FText, Lo - 1)) Hi = --Lo;
  } else {
    if (KyEditPairAt(FText, Lo - 1)) --Lo;
    if (KyEditPairAt(FText, Hi - 1)) ++Hi;
  }
  NewLo = Lo;
  const auto At = static_cast<size_t>(Lo);
  const auto Removed = static_cast<size_t>(Hi - Lo);
  const size_t NewSize = FText.size() - Removed + R.size();
  // The new text's unit K, read before the text changes.
  const auto NewUnit = [&](size_t K) {
    if (K < At) return FText[K];
    if (K < At + R.size()) return R[K - At];
    return FText[K - R.size() + Removed];
  };
  size_t Kept = NewSize;
  if (FMaxLength > 0 && static_cast<size_t>(FMaxLength) < NewSize) {
    Kept = static_cast<size_t>(FMaxLength);
    if (KyIsHighSurrogate(NewUnit(Kept - 1)) && KyIsLowSurrogate(NewUnit(Kept))) --Kept;
  }
  TKyEditReplacement Done{Kind, Lo, String(), R, Before, true};
  if (Kept < NewSize) {
    // The maximum length will cut the end: what is replaced runs to the ends of both texts.
    Done.Position = IntMin(Lo, static_cast<int32_t>(Kept));
    const auto Position = static_cast<size_t>(Done.Position);
    Done.Removed = FText.substr(Position);
    Done.Inserted.clear();
    for (size_t K = Position; K < Kept; ++K)
      Done.Inserted += NewUnit(K);
  } else {
    Done.Removed = FText.substr(At, Removed);
  }
  // The text changes where it stands: a keystroke costs the size of its change, not of the text.
  // An edit that leaves the text as it was writes nothing, as a write of an equal text does.
  if (Kept < NewSize || Done.Removed != R) {
    FText.replace(At, Removed, R);
    if (FOwner == nullptr) FText.resize(Kept);  // without an owner the model cuts
    NoteChangeFrom(At);
    SetSelection(FSelection);
    if (FOwner != nullptr && !FOwner->TextWrittenInPlace())
      return false;  // a message hook deleted the control
  }
  // A message hook may have written a text of its own meanwhile.
  const size_t InsertedEnd = static_cast<size_t>(Done.Position) + Done.Inserted.size();
  Done.Exact =
      FText.size() == Kept && InsertedEnd <= FText.size() &&
      FText.compare(static_cast<size_t>(Done.Position), Done.Inserted.size(), Done.Inserted) == 0;
  if (FOwner == nullptr) return true;
  FOwner->Replaced(Done);
  return FOwner->Changed();
}

bool TKyEditModel::ReplaceSelection(TKyEditKind Kind, const String& R, TKyEditPlace Place) {
  int32_t Lo = SelStart();
  if (!Replace(Kind, Lo, SelEnd(), R, Lo)) return false;
  const int32_t Len = Length();
  const int32_t After = Clamp(int64_t{Lo} + LengthOf(R), Len);
  switch (Place) {
    case TKyEditPlace::CaretAtStart: FSelection = {Clamp(Lo, Len), Clamp(Lo, Len)}; break;
    case TKyEditPlace::CaretAfter: FSelection = {After, After}; break;
    case TKyEditPlace::SelectInserted: FSelection = {Clamp(Lo, Len), After}; break;
  }
  return true;
}

// ---- Keys
//
// With Shift alone only the caret end moves; the anchor stays:
//   End          EndPos := end of text
//   Home         EndPos := 0
//   Left         EndPos one character back, if not at 0
//   Right        EndPos one character on, if not at the end
//   other keys   nothing (Shift+Backspace and Shift+Delete delete nothing)
// Otherwise (no modifier, or Ctrl or Alt with or without Shift):
//   Backspace    unless read-only: the selection, else the character before the caret;
//                Change; caret at the lower end
//   Delete       unless read-only: the selection, else the character after the caret;
//                Change; caret at the lower end
//   End, Home    caret at the end, at 0
//   Left         a selection collapses to its lower end, else one character back
//   Right        a selection collapses to its upper end, else one character on
//   other keys   nothing
// A surrogate pair counts as one character.
bool TKyEditModel::KeyDown(Word Key, TShiftState Shift) {
  SetSelection(FSelection);
  const int32_t Len = Length();
  const int32_t Lo = SelStart();
  const int32_t Hi = SelEnd();
  TTextSelection& S = FSelection;
  if (Shift == TShiftState{ssShift}) {
    switch (Key) {
      case VK_END: S.EndPos = Len; break;
      case VK_HOME: S.EndPos = 0; break;
      case VK_LEFT: S.EndPos = KyEditPrevPos(FText, S.EndPos); break;
      case VK_RIGHT: S.EndPos = KyEditNextPos(FText, S.EndPos); break;
      default: break;
    }
    return true;
  }
  switch (Key) {
    case VK_BACK:
    case VK_DELETE: {
      if (FReadOnly) break;
      int32_t From = Lo, To = Hi;
      if (Hi <= Lo) {
        if (Key == VK_BACK)
          From = KyEditPrevPos(FText, Lo);
        else
          To = KyEditNextPos(FText, Lo);
      }
      if (!Replace(TKyEditKind::Deleting, From, To, String(), From)) return false;
      const int32_t P = Clamp(From, Length());
      S = {P, P};
      break;
    }
    case VK_END: S = {Len, Len}; break;
    case VK_HOME: S = {0, 0}; break;
    case VK_LEFT:
      if (Lo < Hi)
        S = {Lo, Lo};
      else
        S.StartPos = S.EndPos = KyEditPrevPos(FText, S.StartPos);
      break;
    case VK_RIGHT:
      if (Lo < Hi)
        S = {Hi, Hi};
      else
        S.StartPos = S.EndPos = KyEditNextPos(FText, S.EndPos);
      break;
    default: break;
  }
  return true;
}

bool TKyEditModel::KeyPress(Char Key, TKyEditCommand& Command) {
  Command = TKyEditCommand::None;
  if (Key >= 32 && !FReadOnly) {
    String Typed;
    if (KyIsHighSurrogate(Key)) {
      FPendingHigh = Key;
    } else if (KyIsLowSurrogate(Key)) {
      if (FPendingHigh != 0) Typed = {FPendingHigh, Key};
      FPendingHigh = 0;
    } else {
      FPendingHigh = 0;
      Typed = String(1, Key);
    }
    if (!Typed.empty())
      return ReplaceSelection(TKyEditKind::Typing, Typed, TKyEditPlace::CaretAfter);
    return true;
  }
  FPendingHigh = 0;
  // Nothing to copy leaves the clipboard as it was; a password never reaches it; a read-only
  // text is not changed by the clipboard keys.
  const bool CanCopy = FPassWordChar == 0 && HasSelection();
  if (Key == kCtrlC && CanCopy) Command = TKyEditCommand::Copy;
  if (Key == kCtrlV && !FReadOnly) Command = TKyEditCommand::Paste;
  if (Key == kCtrlX && CanCopy) Command = FReadOnly ? TKyEditCommand::Copy : TKyEditCommand::Cut;
  return true;
}
