#pragma once
// The undo and redo history of an edit box: the replacements it stored, typing grouped into
// words and runs of Backspace or Delete into one step each; a paste or a cut is a step of its
// own. Undoing a step puts back what it removed and the selection from before it; redoing puts
// the inserted text back with the caret after it.

#include <cstddef>
#include <deque>

#include "library/KyEditModel.h"

class TKyEditHistory {
 public:
  // Steps beyond this many are forgotten, oldest first.
  static constexpr size_t kMaxSteps = 1000;

  // Adds a stored replacement, merged into the last step when it continues it: a typed
  // character right after the last typed one (unless it starts a new word after a space), a
  // Backspace or Delete of one character beside the last one. Clears what could be redone.
  void Record(const TKyEditReplacement& Replacement);
  // Forgets everything: the text changed in a way the history did not see.
  void Clear();
  // The next typed character or deletion starts a step of its own.
  void Close() { FOpen = false; }

  size_t UndoDepth() const { return FUndo.size(); }
  size_t RedoDepth() const { return FRedo.size(); }
  // The step to undo or redo next, moved to the other list; the caller applies it.
  TKyEditReplacement TakeUndo();
  TKyEditReplacement TakeRedo();

 private:
  bool Continues(const TKyEditReplacement& Last, const TKyEditReplacement& Next) const;

  std::deque<TKyEditReplacement> FUndo;
  std::deque<TKyEditReplacement> FRedo;
  bool FOpen = false;  // the last step may still grow
};
