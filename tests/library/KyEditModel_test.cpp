// The edit's text model alone, with no form or window: the key table, the one replacing step
// with the maximum length, the selection accessors, and what it reports to its owner.

#include <gtest/gtest.h>

#include <vector>

#include "library/KyEditModel.h"
#include "tests/library/EditKeyTable.h"

namespace {

// Carries out what a control would: writes cut to the maximum length, change events counted,
// the clipboard commands on a string.
class ModelOwner : public TKyEditModelOwner {
 public:
  // The maximum length is applied here. KeptLength may allow less than the maximum, so that a pair
  // is not split: "ab" and a pair with maximum 3 keep 2 units.
  bool WriteText(const String& Text) override {
    Model.StoreText(Text.substr(0, static_cast<size_t>(Model.KeptLength(Text))));
    return true;
  }
  // The model's text already holds the edit at this point. It is copied into a String of its own
  // before WriteText stores it back, cut to the maximum length.
  bool TextWrittenInPlace() override {
    ++InPlaceWrites;
    return WriteText(String(Model.Text()));
  }
  void Replaced(const TKyEditReplacement& R) override { Replacements.push_back(R); }
  bool Changed() override {
    ++Changes;
    return true;
  }
  // Plays a stroke as a window would: the key down, then its character, then the clipboard command
  // the model asked for. The model just names the command, and the owner carries it out.
  void Press(const EditKeys::Stroke& S) {
    TKyEditCommand Command = TKyEditCommand::None;
    if (!S.Typed.empty()) {
      // A surrogate pair arrives as two calls, high half first, so the model has to hold the first
      // until the second comes.
      for (Char C : S.Typed)
        Model.KeyPress(C, Command);
      return;
    }
    // This is the one call that gets the shift state, so it must tell Backspace from
    // Shift+Backspace. A clipboard command can come only from KeyPress, which is handed Command.
    Model.KeyDown(S.Key, EditKeys::ShiftOf(S));
    if (const Char C = EditKeys::CharacterOf(S)) Model.KeyPress(C, Command);
    switch (Command) {
      case TKyEditCommand::None: break;
      // Nothing here checks for an empty selection or a password box. The rows that expect the
      // clipboard kept pass only if the model leaves Command at None.
      case TKyEditCommand::Copy: Clipboard = Model.SelText(); break;
      case TKyEditCommand::Cut:
        // Read before the replacement, which removes the selected text.
        Clipboard = Model.SelText();
        Model.ReplaceSelection(TKyEditKind::Cutting, String(), TKyEditPlace::CaretAtStart);
        break;
      case TKyEditCommand::Paste:
        Model.ReplaceSelection(TKyEditKind::Pasting, Clipboard, TKyEditPlace::CaretAfter);
        break;
    }
  }

  // The model gets this while the members below are not yet constructed, so its constructor must
  // not call back into the owner.
  TKyEditModel Model{this};
  size_t Changes = 0;
  size_t InPlaceWrites = 0;
  String Clipboard;
  std::vector<TKyEditReplacement> Replacements;
};

TEST(EditModel, KeyTable) {
  for (const EditKeys::Row& R : EditKeys::Rows()) {
    SCOPED_TRACE(R.Name);
    // A new owner for each row, so that counts, clipboard and model state do not carry over.
    ModelOwner Owner;
    TKyEditModel& M = Owner.Model;
    // The text comes before the selection, whose positions refer to it. Storing must raise no
    // change event, or the rows expecting 0 would fail.
    M.StoreText(R.Text);
    M.SetSelection({R.Start, R.End});
    M.SetMaxLength(R.MaxLength);
    M.SetReadOnly(R.ReadOnly);
    M.SetPassWordChar(R.PassWordChar);
    Owner.Clipboard = R.ClipboardBefore;
    for (const EditKeys::Stroke& S : R.Strokes)
      Owner.Press(S);
    EXPECT_EQ(StringToUtf8(M.Text()), StringToUtf8(R.Result));
    EXPECT_EQ(M.Selection(), (TTextSelection{R.NewStart, R.NewEnd}));
    EXPECT_EQ(Owner.Changes, R.Changes);
    if (R.ClipboardAfter) {
      EXPECT_EQ(StringToUtf8(Owner.Clipboard), StringToUtf8(*R.ClipboardAfter));
    }
  }
}

TEST(EditModel, SelectionAccessorsMeasureFromTheAnchor) {
  TKyEditModel M;
  M.StoreText(u"hello");
  M.SetSelection({4, 1});
  EXPECT_EQ(M.SelStart(), 1);
  EXPECT_EQ(M.SelLength(), 3);
  EXPECT_EQ(M.SelText(), u"ell");
  // Counted from the anchor at 4, not from SelStart, which is 1: the end becomes 4 + 1 = 5.
  M.SetSelLength(1);
  EXPECT_EQ(M.Selection(), (TTextSelection{4, 5}));
  // 4 - 9 would lie before the text, so the end stops at 0.
  M.SetSelLength(-9);
  EXPECT_EQ(M.Selection(), (TTextSelection{4, 0}));
  // 6 is past the five characters. The call is ignored and not clamped to 5, so the selection
  // stays.
  M.SetSelStart(6);
  EXPECT_EQ(M.Selection(), (TTextSelection{4, 0}));
  // A shorter text pulls both ends in.
  M.SetSelection({5, 5});
  M.StoreText(u"hi");
  EXPECT_EQ(M.Selection(), (TTextSelection{2, 2}));
}

TEST(EditModel, ReplacementsReportWhatWasStored) {
  ModelOwner Owner;
  TKyEditModel& M = Owner.Model;
  M.StoreText(u"hello");
  M.SetSelection({1, 3});
  M.ReplaceSelection(TKyEditKind::Replacing, u"XYZ", TKyEditPlace::SelectInserted);
  EXPECT_EQ(M.Text(), u"hXYZlo");
  EXPECT_EQ(M.Selection(), (TTextSelection{1, 4}));
  ASSERT_EQ(Owner.Replacements.size(), 1u);
  // Valid until the next replacement, whose push_back may move the elements. The later checks
  // index the vector again.
  const TKyEditReplacement& R = Owner.Replacements[0];
  EXPECT_EQ(R.Position, 1);
  EXPECT_EQ(R.Removed, u"el");
  EXPECT_EQ(R.Inserted, u"XYZ");
  EXPECT_EQ(R.SelectionBefore, (TTextSelection{1, 3}));
  EXPECT_TRUE(R.Exact);
  // The maximum length cuts the end: the replacement runs to the end of both texts.
  M.SetMaxLength(7);
  M.SetSelection({0, 0});
  // "123" before "hXYZlo" makes nine units, of which seven stay. The lost "lo" is why Removed
  // holds the whole old text.
  M.ReplaceSelection(TKyEditKind::Pasting, u"123", TKyEditPlace::CaretAfter);
  EXPECT_EQ(M.Text(), u"123hXYZ");
  EXPECT_EQ(M.Selection(), (TTextSelection{3, 3}));
  ASSERT_EQ(Owner.Replacements.size(), 2u);
  EXPECT_EQ(Owner.Replacements[1].Position, 0);
  EXPECT_EQ(Owner.Replacements[1].Removed, u"hXYZlo");
  EXPECT_EQ(Owner.Replacements[1].Inserted, u"123hXYZ");
}

// An edit changes the text where it stands and says from where it changed, so that a layout
// redoes only the end; an edit that leaves the text as it was writes nothing.
TEST(EditModel, EditsWriteInPlaceAndSayWhereTheTextChanged) {
  struct Row {
    const char* Name;
    const char16_t* Text;
    TTextSelection Selection;
    int32_t MaxLength;
    const char16_t* Inserted;  // replaces the selection; nullptr: the text is written instead
    const char16_t* Written;
    const char16_t* Result;
    // The place from which a layout must be redone, npos for nothing. It may name a place although
    // the text ends up equal, as when a pair at 2 does not fit.
    size_t ChangedFrom;
    size_t InPlaceWrites;
  };
  const size_t None = String::npos;
  const Row Rows[] = {
      {"typed at the end", u"abc", {3, 3}, 0, u"d", nullptr, u"abcd", 3, 1},
      {"typed in the middle", u"abc", {1, 1}, 0, u"X", nullptr, u"aXbc", 1, 1},
      {"a selection replaced", u"abcdef", {4, 2}, 0, u"XYZ", nullptr, u"abXYZef", 2, 1},
      {"deleted", u"abcdef", {1, 5}, 0, u"", nullptr, u"af", 1, 1},
      {"replaced by itself", u"abcdef", {1, 3}, 0, u"bc", nullptr, u"abcdef", None, 0},
      {"cut by the maximum length", u"abcd", {0, 0}, 5, u"XY", nullptr, u"XYabc", 0, 1},
      {"the cut keeps a pair whole", u"ab", {2, 2}, 3, u"\U0001F600", nullptr, u"ab", 2, 1},
      {"at the maximum length, unchanged", u"abc", {3, 3}, 3, u"d", nullptr, u"abc", 3, 1},
      {"written with a common beginning",
       u"abcdef",
       {0, 0},
       0,
       nullptr,
       u"abcXef",
       u"abcXef",
       3,
       0},
      {"written shorter", u"abcdef", {0, 0}, 0, nullptr, u"abc", u"abc", 3, 0},
      {"written equal", u"abcdef", {0, 0}, 0, nullptr, u"abcdef", u"abcdef", None, 0},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    ModelOwner Owner;
    TKyEditModel& M = Owner.Model;
    M.StoreText(R.Text);
    M.SetMaxLength(R.MaxLength);
    M.SetSelection(R.Selection);
    // Drops the change recorded while preparing, so that ChangedFrom speaks of the one edit below.
    M.ForgetChanges();
    // Compared with nullptr because an empty string is a deletion, as in the row "deleted".
    if (R.Inserted != nullptr)
      M.ReplaceSelection(TKyEditKind::Typing, R.Inserted, TKyEditPlace::CaretAfter);
    else
      M.SetText(R.Written);
    EXPECT_EQ(StringToUtf8(M.Text()), StringToUtf8(R.Result));
    EXPECT_EQ(M.ChangedFrom(), R.ChangedFrom);
    EXPECT_EQ(Owner.InPlaceWrites, R.InPlaceWrites);
    // Typing d after "abc" at maximum length 3 would put the caret at 4, but the cut text ends at
    // 3.
    EXPECT_LE(M.Selection().EndPos, M.Length());
  }
}

TEST(EditModel, WithoutAnOwnerWritesAreCutAndCallNothing) {
  TKyEditModel M;
  M.SetMaxLength(3);
  M.SetText(u"abcdef");
  EXPECT_EQ(M.Text(), u"abc");
  TKyEditCommand Command = TKyEditCommand::None;
  M.SetSelection({1, 1});
  // X makes "aXbc", and the cut to three units drops the c at the end, not the new character.
  EXPECT_TRUE(M.KeyPress(u'X', Command));
  EXPECT_EQ(M.Text(), u"aXb");
  EXPECT_EQ(Command, TKyEditCommand::None);
}

}  // namespace
