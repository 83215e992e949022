/*
 * Keeps replacements on an undo and a redo stack, newest at the back. Record merges an edit into
 * the last step when Continues finds that it extends the same run of typing or deleting, and FOpen
 * tells whether that run may still grow. Taking a step moves it to the other stack and closes the
 * run, so the next edit starts a new step.
 */
#include "library/KyEditHistory.h"

#include <cassert>

namespace {

int32_t LengthOf(const String& S) {
  return static_cast<int32_t>(S.size());
}

bool IsSpace(Char C) {
  return C == u' ' || C == u'\t' || C == 0x3000 || C == 0xA0;
}

bool IsCaret(TTextSelection S) {
  return S.StartPos == S.EndPos;
}

}  // namespace

bool TKyEditHistory::Continues(const TKyEditReplacement& Last,
                               const TKyEditReplacement& Next) const {
  if (!FOpen || Last.Kind != Next.Kind || !IsCaret(Next.SelectionBefore)) return false;
  if (Next.Kind == TKyEditKind::Typing) {
    // After "ab" typed at 0 the end is 2, so only typing at 2 joins.
    const int32_t End = Last.Position + LengthOf(Last.Inserted);
    // A word typed after a space is a step of its own: undo takes back one word at a time.
    const bool NewWord = !Last.Inserted.empty() && IsSpace(Last.Inserted.back()) &&
                         !Next.Inserted.empty() && !IsSpace(Next.Inserted.front());
    return Next.Removed.empty() && Next.Position == End && Next.SelectionBefore.EndPos == End &&
           !NewWord;
  }
  if (Next.Kind == TKyEditKind::Deleting) {
    if (!Next.Inserted.empty() || !Last.Inserted.empty() || !IsCaret(Last.SelectionBefore))
      return false;
    // Backspace in "abc": c went at 2, then b goes at 1, and 1 + 1 == 2.
    const bool Backward = Next.Position + LengthOf(Next.Removed) == Last.Position &&
                          Next.SelectionBefore.EndPos == Last.Position;
    // Delete leaves the caret where it was, so both positions are equal.
    const bool Forward =
        Next.Position == Last.Position && Next.SelectionBefore.EndPos == Last.Position;
    return Backward || Forward;
  }
  return false;
}

void TKyEditHistory::Record(const TKyEditReplacement& Replacement) {
  // Redo steps hold positions in the text as it was before this edit, so they cannot outlive it.
  FRedo.clear();
  if (Replacement.Removed == Replacement.Inserted) return;  // nothing changed
  if (!FUndo.empty() && Continues(FUndo.back(), Replacement)) {
    TKyEditReplacement& Last = FUndo.back();
    if (Replacement.Kind == TKyEditKind::Typing) {
      Last.Inserted += Replacement.Inserted;
    } else if (Replacement.Position < Last.Position) {
      Last.Removed = Replacement.Removed + Last.Removed;  // Backspace: the run grows leftwards
      Last.Position = Replacement.Position;
    } else {
      Last.Removed += Replacement.Removed;  // Delete: the run grows rightwards
    }
    return;
  }
  FUndo.push_back(Replacement);
  if (FUndo.size() > kMaxSteps) FUndo.pop_front();
  // Other kinds, such as a paste, stay closed and are undone whole.
  FOpen = Replacement.Kind == TKyEditKind::Typing || Replacement.Kind == TKyEditKind::Deleting;
}

void TKyEditHistory::Clear() {
  FUndo.clear();
  FRedo.clear();
  FOpen = false;
}

// Callers check UndoDepth first, as the stack must not be empty.
TKyEditReplacement TKyEditHistory::TakeUndo() {
  assert(!FUndo.empty() && "nothing to undo");
  TKyEditReplacement Step = std::move(FUndo.back());
  FUndo.pop_back();
  FRedo.push_back(Step);
  FOpen = false;
  return Step;
}

TKyEditReplacement TKyEditHistory::TakeRedo() {
  assert(!FRedo.empty() && "nothing to redo");
  TKyEditReplacement Step = std::move(FRedo.back());
  FRedo.pop_back();
  FUndo.push_back(Step);
  FOpen = false;
  return Step;
}
