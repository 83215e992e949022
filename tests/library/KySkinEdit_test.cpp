// The skin edit's text model, keys and mouse: its rules as functions, then its behaviour
// through injected input on the real message path, its repairs of unsound edges (selection
// beyond the text, split surrogate pairs, no host window) and handlers that delete things.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/KySkinEdit.h"
#include "platform/Clipbrd.h"
#include "platform/WinApi.h"
#include "platform/testing/FormInspection.h"
#include "tests/library/EditFixture.h"
#include "tests/library/EditKeyTable.h"

namespace {

using EditKeys::kYoshi;

// ---- Rules that need no window

TTextChars Table(std::initializer_list<int32_t> Widths, const String& Text = String()) {
  // Pairs each width with the next unit of Text, and with 'x' once Text runs out, so a test can
  // give widths alone.
  TTextChars Chars;
  size_t I = 0;
  for (int32_t W : Widths)
    Chars.push_back({I < Text.size() ? Text[I++] : Char(u'x'), W});
  // The table closes with a cell of width 0 that stands for no character, so even Table({}) has
  // one entry.
  Chars.push_back({0, 0});
  return Chars;
}

// The text starts at x = 4 and a cell takes in its right edge but not its left. With widths of 7
// the cells cover 5 to 11, 12 to 18 and 19 to 25, so x = 11 gives 1 and x = 12 gives 2. At or left
// of the text's start the answer is -1, and past the end it is the last position.
TEST(EditRules, HitTestTakesThePositionAfterTheCharacterHit) {
  const TTextChars Chars = Table({7, 7, 7});
  struct Row {
    int32_t VirtualPosition, X, Position;
  };
  // An offset of -7 moves the text's start from 4 to -3, so the first cell covers -2 to 4: x = 4,
  // which gave -1 unscrolled, now gives 1, and x = 5 falls in the second cell.
  const Row Rows[] = {
      {0, -10, -1}, {0, 4, -1}, {0, 5, 1},  {0, 11, 1}, {0, 12, 2},  {0, 25, 3},
      {0, 26, 3},   {0, 90, 3}, {-7, 4, 1}, {-7, 5, 2}, {-7, -2, 1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::Message() << "offset " << R.VirtualPosition << " x " << R.X);
    EXPECT_EQ(KyEditHitTest(Chars, R.VirtualPosition, R.X), R.Position);
  }
  // With no characters, a hit right of the start still gives position 0, while one left of it
  // gives -1 as for any text.
  EXPECT_EQ(KyEditHitTest(Table({}), 0, 50), 0);
  EXPECT_EQ(KyEditHitTest(Table({}), 0, 3), -1);
}

TEST(EditRules, HitTestStepsOverASurrogatePair) {
  const String Text = u"a" + kYoshi + u"b";
  // The pair's whole width sits on its high half and the low half has width 0. The cells then
  // cover 5 to 11 for the a, 12 to 25 for the pair and 26 to 32 for the b.
  const TTextChars Chars = Table({7, 14, 0, 7}, Text);
  EXPECT_EQ(KyEditHitTest(Chars, 0, 11), 1);
  EXPECT_EQ(KyEditHitTest(Chars, 0, 12), 3);  // in the pair: after the whole pair
  EXPECT_EQ(KyEditHitTest(Chars, 0, 25), 3);
  EXPECT_EQ(KyEditHitTest(Chars, 0, 26), 4);
}

// The text has 110 pixels of room in a width of 120. The offset is 0 up to that total and 110 -
// Total beyond it, and the caret stands at 4 + Total + offset. A total of 150 gives -40, and 4 +
// 150 - 40 = 114.
TEST(EditRules, ScrollAndCaretGeometryOfA120PixelEdit) {
  struct Row {
    int32_t Total, VirtualPosition, CaretX;
  };
  // Counting the 4-pixel origin, the caret never passes the right limit 114.
  const Row Rows[] = {{0, 0, 4},      {110, 0, 114},   {111, -1, 114},
                      {113, -3, 114}, {150, -40, 114}, {1000000, -999890, 114}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Total);
    const int32_t Offset = KyEditVirtualPosition(R.Total, 120);
    EXPECT_EQ(Offset, R.VirtualPosition);
    EXPECT_EQ(KyEditCaretX(R.Total, Offset, 120), R.CaretX);
  }
}

TEST(EditRules, StepsAndCutsNeverSplitAPair) {
  const String S = u"a" + kYoshi + u"b";  // a H L b
  EXPECT_EQ(KyEditNextPos(S, 1), 3);
  EXPECT_EQ(KyEditPrevPos(S, 3), 1);
  EXPECT_EQ(KyEditNextPos(S, 0), 1);
  EXPECT_EQ(KyEditPrevPos(S, 0), 0);
  EXPECT_EQ(KyEditNextPos(S, 4), 4);
  // A limit of 2 would keep the a and the high half alone, so the cut falls back to 1. A limit of
  // 3 ends exactly after the pair and stands.
  EXPECT_EQ(KyEditKeptLength(S, 2), 1);
  EXPECT_EQ(KyEditKeptLength(S, 3), 3);
  // A limit of 0 means no limit, and a limit beyond the text keeps its 4 units.
  EXPECT_EQ(KyEditKeptLength(S, 0), 4);
  EXPECT_EQ(KyEditKeptLength(S, 9), 4);
  const String Lone = u"\xD842x";  // a lone high surrogate is one character of its own
  EXPECT_EQ(KyEditNextPos(Lone, 0), 1);
  EXPECT_EQ(KyEditKeptLength(Lone, 1), 1);
}

// ---- The model

TEST_F(EditTest, NewEditDefaults) {
  // The edit has no owner, parent or engine here. The timer is therefore off, although the caret
  // phase already starts as shown.
  TKyCustomEdit Fresh(nullptr);
  EXPECT_EQ(Fresh.BoundsRect(), (TRect{0, 0, 120, 21}));
  EXPECT_EQ(Fresh.Cursor(), crIBeam);
  EXPECT_EQ(Fresh.SelectColor(), clHighlight);
  EXPECT_EQ(Fresh.SelectFontColor(), clWhite);
  EXPECT_EQ(Fresh.MaxLength(), 0);
  EXPECT_EQ(Fresh.PassWordChar(), 0);
  EXPECT_FALSE(Fresh.ReadOnly());
  EXPECT_EQ(Fresh.Text(), u"");
  EXPECT_EQ(Fresh.Selection(), (TTextSelection{0, 0}));
  EXPECT_FALSE(Fresh.CaretTimer()->Enabled());
  // The Blinks steps of the picture test advance their clock by the same 400, so a change of the
  // interval has to reach them too.
  EXPECT_EQ(Fresh.CaretTimer()->Interval(), 400u);
  EXPECT_TRUE(Fresh.CaretTimer()->SyncEvent());
  EXPECT_EQ(Fresh.CaretTimer()->Owner(), &Fresh);
  EXPECT_TRUE(Fresh.CaretPhase());
}

// Counts the edit's paints over one run of the loop.
int PaintsDuring(TKyCustomEdit* Edit, const std::function<void()>& Step) {
  // The loop runs while the recorder still listens, because a repaint is only requested by the
  // step and painted later. A paint still pending from before the step would be counted as well,
  // so callers run the loop first where their setup may have requested one.
  int Paints = 0;
  MessageRecorder Recorder(Edit, [](UINT Msg) { return Msg == WM_PAINT; });
  Step();
  Headless::RunUntilIdle();
  Paints = static_cast<int>(Recorder.Records().size());
  return Paints;
}

TEST_F(EditTest, MaxLengthCutsOutsideWritesWithARepaintAndNoChange) {
  Edit->SetMaxLength(5);
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SetText(u"abcdefgh"); }), 1);
  EXPECT_EQ(Edit->Text(), u"abcde");
  // Changes stays empty because a write by the program raises no change event, even when the limit
  // cuts it.
  EXPECT_TRUE(Changes.empty());
}

TEST_F(EditTest, MaxLengthWriteCutsWithoutChangeOrRepaint) {
  Prepare(u"abcdef", 0, 0);
  // Paints what Prepare requested, so that the zero below speaks for SetMaxLength alone.
  Run();
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SetMaxLength(3); }), 0);
  EXPECT_EQ(Edit->Text(), u"abc");
  EXPECT_TRUE(Changes.empty());
  // The same value again does nothing, even with a longer text.
  Edit->SetMaxLength(0);
  Edit->SetText(u"abcdef");
  Edit->SetMaxLength(0);
  EXPECT_EQ(Edit->Text(), u"abcdef");
}

TEST_F(EditTest, PasteHonoursMaxLengthAndPlacesTheCaretAfterThePastedText) {
  struct Row {
    const char* Name;
    int32_t MaxLength;
    String Text;
    int32_t Caret;
    String Result;
    int32_t NewCaret;
  };
  // In the first row the paste makes abXYcde, which is cut to abXYc, with the caret at 2 + 2 = 4.
  // In the last row abcXY is cut back to abc, and the caret, due at 5, is held at 3.
  const Row Rows[] = {{"cut to five", 5, u"abcde", 2, u"abXYc", 4},
                      {"at the start", 0, u"abc", 0, u"XYabc", 2},
                      {"nothing fits", 3, u"abc", 3, u"abc", 3}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // The limit is lifted before the text is written and set afterwards, so that the limit of an
    // earlier row cannot cut this row's text.
    Edit->SetMaxLength(0);
    Prepare(R.Text, R.Caret, R.Caret);
    Edit->SetMaxLength(R.MaxLength);
    Clipboard()->SetAsText(u"XY");
    Edit->PasteFromClipboard();
    EXPECT_EQ(Edit->Text(), R.Result);
    EXPECT_EQ(Edit->Selection(), (TTextSelection{R.NewCaret, R.NewCaret}));
    // The event comes once even in the row where nothing fits and the text ends as it began.
    ASSERT_EQ(Changes.size(), 1u);
    // While Change runs the text is new and the selection still the old one.
    EXPECT_EQ(Changes[0].Text, R.Result);
    EXPECT_EQ(Changes[0].Selection, (TTextSelection{R.Caret, R.Caret}));
  }
}

TEST_F(EditTest, SelectionAccessors) {
  // The anchor is 4 and the caret 1. SelStart and SelLength report the ordered range, while
  // Selection keeps the direction.
  Prepare(u"hello", 4, 1);
  EXPECT_EQ(Edit->SelStart(), 1);
  EXPECT_EQ(Edit->SelLength(), 3);
  EXPECT_EQ(Edit->SelText(), u"ell");
  Edit->SetSelLength(1);  // from the anchor 4
  EXPECT_EQ(Edit->Selection(), (TTextSelection{4, 5}));
  EXPECT_EQ(Edit->SelText(), u"o");
  // The length counts from the anchor and the caret end is held within the text: 4 - 9 stops at 0.
  // With the largest int32_t below, a plain 32-bit sum would overflow, yet the end must come out
  // as 5.
  Edit->SetSelLength(-9);
  EXPECT_EQ(Edit->Selection(), (TTextSelection{4, 0}));
  Edit->SetSelLength(2147483647);
  EXPECT_EQ(Edit->Selection(), (TTextSelection{4, 5}));
  // A start outside 0 to 5 is ignored rather than clamped, so the earlier selection stays.
  // Position 5, after the last character, is valid and collapses both ends onto it.
  for (int32_t Outside : {9, -1, 6}) {
    Edit->SetSelStart(Outside);
    EXPECT_EQ(Edit->Selection(), (TTextSelection{4, 5})) << Outside;
  }
  Edit->SetSelStart(5);
  EXPECT_EQ(Edit->Selection(), (TTextSelection{5, 5}));
}

TEST_F(EditTest, SelTextReplacesAndLeavesTheInsertionSelected) {
  Prepare(u"hello", 1, 3);
  Edit->SetSelText(u"XYZ");
  EXPECT_EQ(Edit->Text(), u"hXYZlo");
  // Unlike a paste, which leaves the caret after the inserted text, this write leaves the
  // insertion selected: 1 to 1 + 3.
  EXPECT_EQ(Edit->Selection(), (TTextSelection{1, 4}));
  EXPECT_EQ(Edit->SelText(), u"XYZ");
  EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(EditTest, ClipboardWithEmptySelection) {
  Prepare(u"hello", 2, 2);
  Clipboard()->SetAsText(u"old");
  // Copying an empty selection is not skipped: it replaces what the clipboard held with empty
  // text.
  Edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), u"");
  Clipboard()->SetAsText(u"old");
  Edit->CutToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), u"");
  EXPECT_EQ(Edit->Text(), u"hello");
  // The cut with nothing selected still raises a change event, although the text is the same as
  // before.
  EXPECT_EQ(Changes.size(), 1u);
  Prepare(u"hello", 1, 4);
  Edit->CutToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), u"ell");
  EXPECT_EQ(Edit->Text(), u"ho");
  EXPECT_EQ(Edit->Selection(), (TTextSelection{1, 1}));
}

TEST_F(EditTest, SelectAllOnlyWhileEnabled) {
  Prepare(u"hello", 2, 2);
  Edit->SetEnabled(false);
  Edit->SelectAll();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{2, 2}));
  Edit->SetEnabled(true);
  // Enabling the edit may leave a repaint pending; it is painted here so that the count below
  // belongs to SelectAll.
  Run();
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SelectAll(); }), 1);
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 5}));
}

// Part of the text is selected, so either call would show in the text or the selection if it did
// anything.
TEST_F(EditTest, ClearAndClearSelectionDoNothing) {
  Prepare(u"hello", 1, 3);
  Edit->Clear();
  Edit->ClearSelection();
  EXPECT_EQ(Edit->Text(), u"hello");
  EXPECT_EQ(Edit->Selection(), (TTextSelection{1, 3}));
}

TEST_F(EditTest, PassWordCharRepaintsOnlyWhenItChanges) {
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SetPassWordChar(0); }), 0);
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SetPassWordChar(u'*'); }), 1);
  EXPECT_EQ(PaintsDuring(Edit, [&] { Edit->SetPassWordChar(u'*'); }), 0);
}

TEST_F(EditTest, TextWritesChangeOnlyOnARealChange) {
  // The message goes out for the first write only, since the second brings the same text. OnChange
  // is a separate matter and stays silent for both.
  MessageRecorder Recorder(Edit, [](UINT Msg) { return Msg == CM_TEXTCHANGED; });
  Edit->SetText(u"abc");
  Edit->SetText(u"abc");
  EXPECT_EQ(Recorder.Records().size(), 1u);
  EXPECT_TRUE(Changes.empty());
}

// ---- Keys through the real message path

// The key table's rows, each through injected keys on the real message path.
TEST_F(EditTest, KeyTable) {
  for (const EditKeys::Row& R : EditKeys::Rows()) {
    SCOPED_TRACE(R.Name);
    // The previous row's limit, read-only state and mask are undone before Prepare, and this row's
    // are set after it. The text thus starts as the row gives it, and the count of changes covers
    // the keys alone.
    Edit->SetMaxLength(0);
    Edit->SetReadOnly(false);
    Edit->SetPassWordChar(0);
    Activate();
    Prepare(R.Text, R.Start, R.End);
    Edit->SetMaxLength(R.MaxLength);
    Edit->SetReadOnly(R.ReadOnly);
    Edit->SetPassWordChar(R.PassWordChar);
    Clipboard()->SetAsText(R.ClipboardBefore);
    EditKeys::PressAll(R.Strokes);
    Run();
    EXPECT_EQ(StringToUtf8(Edit->Text()), StringToUtf8(R.Result));
    EXPECT_EQ(Edit->Selection(), (TTextSelection{R.NewStart, R.NewEnd}));
    EXPECT_EQ(Changes.size(), R.Changes);
    // Rows that give no expected clipboard text leave the clipboard unchecked.
    if (R.ClipboardAfter) {
      EXPECT_EQ(StringToUtf8(Clipboard()->AsText()), StringToUtf8(*R.ClipboardAfter));
    }
  }
}

TEST_F(EditTest, KeyEventsSeeEveryUnitAfterTheEditActed) {
  Activate();
  std::vector<Char> Pressed;
  std::vector<int32_t> CaretAtKeyDown;
  Edit->SetOnKeyPress([&](TObject*, Char& Key) { Pressed.push_back(Key); });
  Edit->SetOnKeyDown([&](TObject*, Word& Key, TShiftState) {
    if (Key == VK_LEFT) CaretAtKeyDown.push_back(Edit->Selection().EndPos);
    // Writing 0 to the key comes too late to stop the edit, which acts before it calls the
    // handler. The letters are still typed and the caret still moves.
    Key = 0;  // does not undo what the edit did
  });
  Headless::Type(u"a" + kYoshi);
  Headless::Tap(VK_LEFT);
  Run();
  EXPECT_EQ(Pressed, (std::vector<Char>{u'a', kYoshi[0], kYoshi[1]}));
  // The text has three units, so the caret starts at 3. One Left steps over both halves of the
  // pair to 1, and the handler already sees that position.
  EXPECT_EQ(CaretAtKeyDown, std::vector<int32_t>{1});
  EXPECT_EQ(Edit->Text(), u"a" + kYoshi);
}

TEST_F(EditTest, LeftAndRightAtTheEndsRequestNoRepaint) {
  Activate();
  Prepare(u"hello", 0, 0);
  Headless::Tap(VK_UP);  // the first arrow key shows the host's focus cues, a repaint of its own
  Run();
  EXPECT_EQ(PaintsDuring(Edit, [] { Headless::Tap(VK_LEFT); }), 0);
  // No loop runs between this write and the count, so the zero also shows that SetSelStart
  // requests no repaint of its own.
  Edit->SetSelStart(5);
  EXPECT_EQ(PaintsDuring(Edit, [] { Headless::Tap(VK_RIGHT); }), 0);
  EXPECT_EQ(PaintsDuring(Edit, [] { Headless::Tap(VK_LEFT); }), 1);
}

TEST_F(EditTest, ClaimsLeftUpAndRightOnly) {
  Activate();
  struct Row {
    Word Key;
    LRESULT Result;
  };
  for (const Row R : {Row{VK_LEFT, 1}, Row{VK_UP, 1}, Row{VK_RIGHT, 1}, Row{VK_DOWN, 0},
                      Row{VK_HOME, 0}, Row{VK_TAB, 0}}) {
    SCOPED_TRACE(R.Key);
    // A result of 1 asks for the key to come to the control instead of moving the focus. Up is
    // claimed but Down is not.
    EXPECT_EQ(Form->Perform(CM_WANTSPECIALKEY, R.Key, 0), R.Result);
  }
}

TEST_F(EditTest, DialogCharactersNeitherClickNorType) {
  Activate();
  Prepare(u"Go", 2, 2);
  int Clicks = 0;
  Edit->SetOnClick([&](TObject*) { ++Clicks; });
  // Caption and text are the same value here, so this makes the text &Go, which in a captioned
  // control would make G an accelerator.
  Edit->SetCaption(u"&Go");
  Changes.clear();
  for (Word Char : {Word(' '), Word('g')}) {
    TMessage Message{CM_DIALOGCHAR, Char, 0, 0};
    Edit->HandleKeyMessage(Message);
    EXPECT_EQ(Message.Result, 0);
  }
  // The same letter with Alt goes through the real message path, where it must neither click nor
  // change the text.
  Headless::Chord({VK_LMENU}, 'G');
  Run();
  EXPECT_EQ(Clicks, 0);
  EXPECT_EQ(Edit->Text(), u"&Go");
  EXPECT_TRUE(Changes.empty());
}

// ---- Mouse

TEST_F(EditTest, PressPlacesTheCaret) {
  Prepare(u"hello", 0, 0);
  const TTextChars Chars = Edit->BuildChars();
  const int32_t First = Chars[0].Width;
  struct Row {
    const char* Name;
    int32_t X;
    TMouseButton Button;
    int32_t Caret;
  };
  const Row Rows[] = {{"at the origin", 4, mbLeft, 0},
                      {"left of the origin", 1, mbLeft, 0},
                      {"just inside the first character", 5, mbLeft, 1},
                      {"on the first character's right edge", 4 + First, mbLeft, 1},
                      {"just past it", 5 + First, mbLeft, 2},
                      {"right of the text", 110, mbLeft, 5},
                      {"right button", 5, mbRight, 1},
                      {"middle button", 110, mbMiddle, 5}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // The caret is first put at 3, a position no row expects, so a press that did nothing would
    // fail the row.
    Edit->SetSelStart(3);
    Headless::Click(Form, At(R.X), R.Button);
    Run();
    // At or left of the text's start the hit test answers -1, which a press turns into caret 0.
    // The three buttons place the caret by the same rule.
    EXPECT_EQ(Edit->Selection(), (TTextSelection{R.Caret, R.Caret}));
  }
  Prepare(u"", 0, 0);
  Headless::Click(Form, At(60));
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 0}));
}

TEST_F(EditTest, DragSelectsFromThePressToTheMouseAlsoOutside) {
  Prepare(u"hello", 0, 0);
  const TTextChars Chars = Edit->BuildChars();
  // This x is the right edge of the second cell, which still belongs to that cell, so the press
  // sets the anchor at 2.
  const int32_t AfterTwo = 4 + Chars[0].Width + Chars[1].Width;
  Headless::Press(Form, At(AfterTwo));
  Headless::Move(Form, At(-15));  // left of the control
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{2, 0}));
  Headless::Move(Form, At(200));  // right of the control
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{2, 5}));
  Headless::Release(Form, At(200));
  // The button is up by now, so this move must not extend the selection back to the start.
  Headless::Move(Form, At(1));
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{2, 5}));
}

TEST_F(EditTest, RightReleaseEndsALeftDragAndRightPressesDoNotDrag) {
  Prepare(u"hello", 0, 0);
  Headless::Press(Form, At(60));
  Headless::Press(Form, At(60), mbRight);
  // Releasing the right button ends the drag although the left one is still down, so the following
  // move leaves the selection collapsed.
  Headless::Release(Form, At(60), mbRight);
  Headless::Move(Form, At(1));
  Run();
  EXPECT_EQ(Edit->Selection().StartPos, Edit->Selection().EndPos);
  Headless::Release(Form, At(1));
  Headless::Click(Form, At(60), mbRight);
  Headless::Move(Form, At(1));
  Run();
  // x = 60 lies right of the text, so the right click puts the caret at 5, and the move after it
  // selects nothing.
  EXPECT_EQ(Edit->Selection(), (TTextSelection{5, 5}));
}

TEST_F(EditTest, PressWithASelectionCollapsesItAndRepaintsTheWholeControl) {
  Activate();
  Prepare(u"hello", 1, 4);
  Run();
  Headless::Click(Form, At(1));
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 0}));
  const std::vector<TRect> Presented = Headless::LastPresented(Form);
  ASSERT_FALSE(Presented.empty());
  // Presented areas are in the form's coordinates, as BoundsRect is. A mere caret move could do
  // with a smaller area, but the old selection band has to go from the whole text.
  EXPECT_EQ(Presented[0], Edit->BoundsRect());
}

TEST_F(EditTest, MouseLeaveKeepsTheSelection) {
  Prepare(u"hello", 1, 4);
  Headless::Move(Form, At(30));
  Headless::Move(Form, {5, 5});
  Headless::Leave(Form);
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{1, 4}));
}

// ---- Repairs

TEST_F(EditTest, SelectionIsClampedWhenTheTextShrinks) {
  struct Row {
    const char* Name;
    std::function<void(TKyCustomEdit*)> Shrink;
    TTextSelection Clamped;
  };
  const Row Rows[] = {
      {"outside write", [](TKyCustomEdit* E) { E->SetText(u"hi"); }, {2, 2}},
      {"max length write", [](TKyCustomEdit* E) { E->SetMaxLength(3); }, {3, 3}},
      {"max length then outside write",
       [](TKyCustomEdit* E) {
         // The first call leaves h and the second write is cut to x, so the selection is held at 1
         // both times.
         E->SetMaxLength(1);
         E->SetText(u"xyz");
       },
       {1, 1}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // The row before may have left a limit of 3 or less, which would cut hello before the test
    // begins.
    Edit->SetMaxLength(0);
    Activate();
    Prepare(u"hello", 5, 5);
    R.Shrink(Edit);
    EXPECT_EQ(Edit->Selection(), R.Clamped);
    Run();  // paints the shortened text
    Headless::Tap(VK_BACK);
    Headless::Chord({VK_LSHIFT}, VK_LEFT);
    Run();
    // Backspace and Shift+Left each move the caret back by one, stopping at 0. From 3 it goes to 2
    // and then 1; from 1 it goes to 0 and stays there. A caret left beyond the text would not give
    // these positions.
    EXPECT_EQ(Edit->Selection().EndPos, IntMax(0, R.Clamped.EndPos - 2));
  }
}

TEST_F(EditTest, MaxLengthCutNeverSplitsAPair) {
  Prepare(u"a" + kYoshi + u"b", 4, 4);
  // Position 2 falls between the halves of the pair, so the whole pair goes and one unit is left.
  // The limit of 3 further down ends after the pair and cuts nothing.
  Edit->SetMaxLength(2);
  EXPECT_EQ(Edit->Text(), u"a");
  Edit->SetMaxLength(0);
  Edit->SetText(u"a" + kYoshi);
  Edit->SetMaxLength(3);
  EXPECT_EQ(Edit->Text(), u"a" + kYoshi);
}

TEST_F(EditTest, TextWrittenByAProgramIsKeptAsGiven) {
  // A lone high surrogate, a NUL, a control character, a lone low surrogate, a line break.
  const Char Head[] = {0xD842, 0, 0x01, 0xDFB7, u'\r', u'\n'};
  // The length is passed explicitly because the second unit is a NUL, which would otherwise end
  // the string.
  String Odd(Head, std::size(Head));
  Odd.append(1 << 20, u'w');
  Edit->SetText(Odd);
  EXPECT_EQ(Edit->Text(), Odd);
  Activate();
  Edit->SetSelStart(0);
  // Covers the six odd units and the first w, so that the paint below has to draw them both as
  // text and as selection.
  Edit->SetSelLength(7);
  Run();  // painted without a fault
  Edit->SetMaxLength(4);
  // The cut falls right after the lone low surrogate. The unit before that one is a control
  // character, so there is no pair to protect and all 4 units stay.
  EXPECT_EQ(Edit->Text(), Odd.substr(0, 4));
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 4}));
}

TEST_F(EditTest, PasteTakesTheValidTextOfAnyClipboard) {
  Activate();
  struct Row {
    const char* Name;
    std::string Bytes;
    String Result;
  };
  // FF can never occur in UTF-8 and C3 needs a continuation byte that y is not, so each becomes
  // one replacement character. An empty clipboard leaves the text alone but still raises the
  // change event.
  const Row Rows[] = {{"empty", "", u"ab"},
                      {"invalid UTF-8", "x\xFF\xC3y", u"ax\xFFFD\xFFFDyb"},
                      {"a pair", "\xF0\xA0\xAE\xB7", u"a" + kYoshi + u"b"}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    Prepare(u"ab", 1, 1);
    Headless::SetClipboardBytes(R.Bytes);
    Headless::Chord({VK_LCONTROL}, 'V');
    Run();
    EXPECT_EQ(StringToUtf8(Edit->Text()), StringToUtf8(R.Result));
    EXPECT_EQ(Changes.size(), 1u);
  }
  // With everything selected, the paste of 8 MiB replaces the old text, and the caret ends after
  // the last of its 8388608 units.
  Prepare(u"ab", 0, 2);
  Headless::SetClipboardBytes(std::string(8 << 20, 'z'));
  Headless::Chord({VK_LCONTROL}, 'V');
  Run();
  EXPECT_EQ(Edit->Text().size(), size_t{8} << 20);
  EXPECT_EQ(Edit->Selection().EndPos, 8 << 20);
}

// The program that holds the clipboard stops sending its text half-way: the paste changes
// nothing (no text, no selection, no change event), the user reads why in a message box, and
// the next paste works.
TEST_F(EditTest, APasteThatNeverArrivesWholeChangesNothingAndSaysWhy) {
  Activate();
  Prepare(u"abc", 1, 2);
  Headless::StallClipboard();
  String Shown;
  // This must be arranged before the paste, since the message box holds up the key's handling
  // until it is closed. The step reads the box's text and then presses Return to close it.
  Headless::WhenIdle([&] {
    Shown = Headless::FormText(Headless::OpenForms().back());
    Headless::Tap(VK_RETURN);
  });
  Headless::Chord({VK_LCONTROL}, 'V');
  Run();
  EXPECT_NE(Shown.find(u"could not be pasted"), String::npos) << StringToUtf8(Shown);
  EXPECT_EQ(Edit->Text(), u"abc");
  EXPECT_EQ(Edit->Selection(), (TTextSelection{1, 2}));
  EXPECT_TRUE(Changes.empty());

  Headless::SetClipboardBytes("Z");
  Headless::Chord({VK_LCONTROL}, 'V');
  Run();
  // The failed paste left the b selected, so the next one replaces exactly that unit.
  EXPECT_EQ(Edit->Text(), u"aZc");
}

TEST_F(EditTest, WithoutAHostWindowBlinkAndPressDoNothingWindowed) {
  TKyControlEngine Hostless(nullptr);
  TKyCustomEdit Lone(nullptr);
  Lone.SetControlEngine(&Hostless);
  EXPECT_EQ(Lone.Parent(), nullptr);
  EXPECT_TRUE(Lone.CaretTimer()->Enabled());
  Lone.SetText(u"hello");
  // There is no window to inject input into, so the press, the drag and the release are sent to
  // the control directly.
  Lone.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 5));
  Lone.Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, 5));
  Lone.Perform(WM_LBUTTONUP, 0, MakeLParam(60, 5));
  const bool Phase = Lone.CaretPhase();
  Blink();
  // The phase still toggles without a window, although there is nothing to repaint.
  EXPECT_NE(Lone.CaretPhase(), Phase);
  Lone.SetControlEngine(nullptr);
  EXPECT_FALSE(Lone.CaretTimer()->Enabled());
}

TEST_F(EditTest, EngineAttachmentStartsAndStopsTheTimerExceptWhileDesigning) {
  EXPECT_TRUE(Edit->CaretTimer()->Enabled());
  Edit->SetControlEngine(nullptr);
  EXPECT_FALSE(Edit->CaretTimer()->Enabled());
  Edit->SetControlEngine(Engine);
  EXPECT_TRUE(Edit->CaretTimer()->Enabled());
  // While designing, attachment leaves the timer alone.
  struct TDesignedEdit : TKyCustomEdit {
    using TComponent::SetDesigning;
    using TKyCustomEdit::TKyCustomEdit;
  };
  TDesignedEdit Designed(nullptr);
  // The flag has to be set before the engine is attached, because attaching is what would start
  // the timer.
  Designed.SetDesigning(true);
  Designed.SetControlEngine(Engine);
  EXPECT_FALSE(Designed.CaretTimer()->Enabled());
  // The timer is switched on by hand to show the other direction: detaching while designing does
  // not stop it either.
  Designed.CaretTimer()->SetEnabled(true);
  Designed.SetControlEngine(nullptr);
  EXPECT_TRUE(Designed.CaretTimer()->Enabled());
  // The parent rule's exception leaves the timer as it was.
  TForm Other(nullptr);
  TKyControlEngine OtherEngine(nullptr);
  // This engine serves another form than the edit's parent, so attaching the edit to it throws.
  // The edit is detached first, which stops the timer, and the failed call must not start it.
  OtherEngine.SetTagretControl(&Other);
  Edit->SetControlEngine(nullptr);
  EXPECT_THROW(Edit->SetControlEngine(&OtherEngine), Exception);
  EXPECT_FALSE(Edit->CaretTimer()->Enabled());
}

// ---- Handlers that delete things

class EditDeletionTest : public EditTest {
 public:
  // Clears the pointer so that a test can see that the deletion took place. The deleting methods
  // are public because the rows' lambdas call them through an EditDeletionTest reference, which
  // protected access from a derived test class would not allow.
  void DeleteEdit() {
    ++Deletions;
    delete Edit;
    Edit = nullptr;
  }
  // Clears Form alone. Edit keeps its old value, so a row that deletes the form must look at Form
  // and not at Edit afterwards.
  void DeleteForm() {
    ++Deletions;
    delete Form;
    Form = nullptr;
  }
  int Deletions = 0;  // handlers that deleted something
};

TEST_F(EditDeletionTest, OnChangeDeletesTheEditWhileTyping) {
  Activate();
  Edit->SetOnChange([this](TObject*) { DeleteEdit(); });
  // The handler runs on the x and deletes the edit, so the y and the Backspace arrive when the
  // edit is gone.
  Headless::Type(u"xy");
  Headless::Tap(VK_BACK);
  Run();
  EXPECT_EQ(Edit, nullptr);
}

TEST_F(EditDeletionTest, HandlersThatDeleteTheEditOrItsForm) {
  enum class Victim { Edit, Form };
  struct Row {
    const char* Name;
    Victim Deleted;
    std::function<void(EditDeletionTest&)> Arrange;
  };
  const Row Rows[] = {
      {"OnChange on Backspace deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteEdit(); });
         Headless::Tap(VK_BACK);
       }},
      {"OnChange on Delete deletes the form", Victim::Form,
       [](EditDeletionTest& T) {
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteForm(); });
         Headless::Tap(VK_DELETE);
       }},
      {"OnChange on Ctrl+V deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteEdit(); });
         Headless::Chord({VK_LCONTROL}, 'V');
       }},
      {"OnChange on Ctrl+X deletes the form", Victim::Form,
       [](EditDeletionTest& T) {
         // Selects the one unit after the anchor at 2, so that Ctrl+X has something to cut.
         T.Edit->SetSelLength(1);
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteForm(); });
         Headless::Chord({VK_LCONTROL}, 'X');
       }},
      {"OnChange on typing deletes the form", Victim::Form,
       [](EditDeletionTest& T) {
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteForm(); });
         Headless::Type(u"q");
       }},
      {"OnKeyPress deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnKeyPress([&T](TObject*, Char&) { T.DeleteEdit(); });
         Headless::Type(u"q");
       }},
      {"OnKeyDown deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnKeyDown([&T](TObject*, Word&, TShiftState) { T.DeleteEdit(); });
         Headless::Tap(VK_LEFT);
       }},
      {"OnMouseDown deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnMouseDown(
             [&T](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { T.DeleteEdit(); });
         // OnMouseDown runs only for the press that makes the edit the active control.
         T.Engine->SetActiveControl(nullptr);
         Headless::Click(T.Form, At(30));
       }},
      {"OnMouseDown deletes the form", Victim::Form,
       [](EditDeletionTest& T) {
         T.Edit->SetOnMouseDown(
             [&T](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { T.DeleteForm(); });
         // OnMouseDown runs only for the press that makes the edit the active control.
         T.Engine->SetActiveControl(nullptr);
         Headless::Click(T.Form, At(30));
       }},
      {"OnMouseUp deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnMouseUp(
             [&T](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { T.DeleteEdit(); });
         Headless::Click(T.Form, At(30));
       }},
      {"OnChange of SelText deletes the edit", Victim::Edit,
       [](EditDeletionTest& T) {
         T.Edit->SetOnChange([&T](TObject*) { T.DeleteEdit(); });
         // Here the handler runs inside a direct call by the program and not a key or mouse
         // message, so SetSelText itself has to return after its object is gone.
         T.Edit->SetSelText(u"x");
       }},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // Each row gets a new form and edit. After a row that deleted the form the pointer is null,
    // and deleting null does nothing.
    delete Form;
    Build();
    Activate();
    // The caret in the middle of hello gives both Backspace and Delete a character to remove.
    Prepare(u"hello", 2, 2);
    Clipboard()->SetAsText(u"Z");
    Deletions = 0;
    R.Arrange(*this);
    Run();
    // Proves that the handler really ran, and once only: a row whose event never came would
    // otherwise test nothing.
    EXPECT_EQ(Deletions, 1);
    if (R.Deleted == Victim::Edit)
      EXPECT_EQ(Edit, nullptr);
    else
      EXPECT_EQ(Form, nullptr);
  }
}

}  // namespace
