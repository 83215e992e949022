// TKyEdit: the editing conventions of desktop text boxes through injected keys and clicks (a
// table of keys with text, selection, clipboard, primary selection and undo depth), the undo
// history's rules, its look when disabled or read-only, its form-file properties, and a seeded
// random stream of keys, clicks, undo and redo with the invariants after every step.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "library/KyEdit.h"
#include "platform/Clipbrd.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"
#include "tests/library/EditFixture.h"
#include "tests/library/EditKeyTable.h"

namespace {

using EditKeys::Ctrl;
using EditKeys::CtrlShift;
using EditKeys::Key;
using EditKeys::kYoshi;
using EditKeys::Shift;
using EditKeys::Stroke;
using EditKeys::Type;

// The constructor puts a factory for TKyEdit in MakeEdit, so the shared helpers of EditTest work
// on this class; what EditTest does not know, such as the undo depth, is reached through Ky(). A
// test arranges the box, injects keys or clicks, lets the message queue run dry, and then compares
// text, selection, clipboard and history.
class KyEditTest : public EditTest {
 protected:
  KyEditTest() {
    MakeEdit = [](TComponent* Owner) { return new TKyEdit(Owner); };
  }
  // The cast is unchecked. It holds because Edit comes from the factory set in the constructor; a
  // test that puts another kind of edit there must not call this.
  TKyEdit* Ky() { return static_cast<TKyEdit*>(Edit); }
  // Injected strokes are handled by the message loop, so the loop runs until idle before
  // returning. Without that, an assertion right after Press could still see the old text.
  static void Press(const std::vector<Stroke>& Strokes) {
    EditKeys::PressAll(Strokes);
    Headless::RunUntilIdle();
  }
  // The primary selection is held as UTF-8 bytes, so it is decoded here to compare with the UTF-16
  // text of the edit.
  String Primary() { return Utf8ToString(Headless::PrimarySelectionBytes()); }
};

// One line of the key table: the state before the keys, the keys, and the state expected after
// them. Positions count UTF-16 units, so a character outside the basic plane takes two: u"ab " and
// two kYoshi are 3 + 4 = 7 units. The last two members have defaults; a row for a password box has
// to spell out ReadOnly as false to reach PassWordChar.
struct Row {
  const char* Name;
  String Text;
  int32_t Start, End;
  std::vector<Stroke> Strokes;
  String Result;
  // NewStart may be greater than NewEnd, because the end is where the caret is. Ctrl+Shift+Left
  // from 11 in "hello world" gives 11 and 6, not 6 and 11.
  int32_t NewStart, NewEnd;
  String Clipboard;  // afterwards; it holds "(before)" before the keys
  String Primary;    // afterwards; empty before the keys
  // Steps that can still be undone once the keys are handled. Typing "ab cd" makes two, and a
  // Ctrl+Z after it leaves one.
  size_t UndoDepth;
  bool ReadOnly = false;
  Char PassWordChar = 0;
};

// The rows share one edit, so the loop below first lifts what the row before may have left, then
// sets the state of its own row, and finally presses the keys and compares five results.
TEST_F(KyEditTest, KeyTable) {
  // Eleven units with the space at index 5, so the words span 0 to 5 and 6 to 11. The rows show
  // that moving left stops at a word's start (6, then 0) and moving right at a word's end (5, then
  // 11).
  const String Words = u"hello world";
  // In the typing rows the space belongs to the step of the word before it: "ab cd" is stored as
  // "ab " and "cd", which is why one Ctrl+Z leaves "ab " with the caret at 3. Rows that only move,
  // select or copy expect a depth of 0, since they change no text.
  const Row Rows[] = {
      {"Ctrl+A selects all", u"hello", 2, 2, {Ctrl('A')}, u"hello", 0, 5, u"(before)", u"hello", 0},
      {"typing: one step a word", u"", 0, 0, {Type(u"ab cd")}, u"ab cd", 5, 5, u"(before)", u"", 2},
      {"Ctrl+Z takes back the last word",
       u"",
       0,
       0,
       {Type(u"ab cd"), Ctrl('Z')},
       u"ab ",
       3,
       3,
       u"(before)",
       u"",
       1},
      {"Ctrl+Z twice takes back both",
       u"",
       0,
       0,
       {Type(u"ab cd"), Ctrl('Z'), Ctrl('Z')},
       u"",
       0,
       0,
       u"(before)",
       u"",
       0},
      {"Ctrl+Y redoes",
       u"",
       0,
       0,
       {Type(u"ab"), Ctrl('Z'), Ctrl('Y')},
       u"ab",
       2,
       2,
       u"(before)",
       u"",
       1},
      {"Ctrl+Shift+Z redoes",
       u"",
       0,
       0,
       {Type(u"ab"), Ctrl('Z'), CtrlShift('Z')},
       u"ab",
       2,
       2,
       u"(before)",
       u"",
       1},
      {"a new edit forgets what could be redone",
       u"",
       0,
       0,
       {Type(u"ab"), Ctrl('Z'), Type(u"x"), Ctrl('Y')},
       u"x",
       1,
       1,
       u"(before)",
       u"",
       1},
      {"a paste is one step",
       u"hello",
       2,
       2,
       {Ctrl('V'), Ctrl('Z')},
       u"hello",
       2,
       2,
       u"(before)",
       u"",
       0},
      // Undo selects the text it puts back, which makes it the primary selection.
      {"a cut is one step and undo selects again",
       u"hello",
       1,
       4,
       {Ctrl('X'), Ctrl('Z')},
       u"hello",
       1,
       4,
       u"ell",
       u"ell",
       0},
      {"typing over a selection, undone",
       u"hello",
       1,
       4,
       {Type(u"XY"), Ctrl('Z')},
       u"hello",
       1,
       4,
       u"(before)",
       u"ell",
       0},
      {"Backspaces in a row are one step",
       u"hello",
       5,
       5,
       {Key(VK_BACK), Key(VK_BACK), Key(VK_BACK)},
       u"he",
       2,
       2,
       u"(before)",
       u"",
       1},
      {"Backspaces undone together",
       u"hello",
       5,
       5,
       {Key(VK_BACK), Key(VK_BACK), Key(VK_BACK), Ctrl('Z')},
       u"hello",
       5,
       5,
       u"(before)",
       u"",
       0},
      {"Deletes undone together",
       u"hello",
       0,
       0,
       {Key(VK_DELETE), Key(VK_DELETE), Ctrl('Z')},
       u"hello",
       0,
       0,
       u"(before)",
       u"",
       0},
      {"a caret move ends the typing step",
       u"",
       0,
       0,
       {Type(u"ab"), Key(VK_LEFT), Type(u"c")},
       u"acb",
       2,
       2,
       u"(before)",
       u"",
       2},
      {"password: no history",
       u"",
       0,
       0,
       {Type(u"ab"), Ctrl('Z')},
       u"ab",
       2,
       2,
       u"(before)",
       u"",
       0,
       false,
       u'*'},
      {"Ctrl+Left to the word's start",
       Words,
       11,
       11,
       {Ctrl(VK_LEFT)},
       Words,
       6,
       6,
       u"(before)",
       u"",
       0},
      {"Ctrl+Left twice",
       Words,
       11,
       11,
       {Ctrl(VK_LEFT), Ctrl(VK_LEFT)},
       Words,
       0,
       0,
       u"(before)",
       u"",
       0},
      {"Ctrl+Right to the word's end",
       Words,
       0,
       0,
       {Ctrl(VK_RIGHT)},
       Words,
       5,
       5,
       u"(before)",
       u"",
       0},
      {"Ctrl+Right twice",
       Words,
       0,
       0,
       {Ctrl(VK_RIGHT), Ctrl(VK_RIGHT)},
       Words,
       11,
       11,
       u"(before)",
       u"",
       0},
      {"Ctrl+Shift+Left selects a word",
       Words,
       11,
       11,
       {CtrlShift(VK_LEFT)},
       Words,
       11,
       6,
       u"(before)",
       u"world",
       0},
      {"Ctrl+Shift+Right selects a word",
       Words,
       0,
       0,
       {CtrlShift(VK_RIGHT)},
       Words,
       0,
       5,
       u"(before)",
       u"hello",
       0},
      {"Shift+arrow selections become primary",
       Words,
       0,
       0,
       {Shift(VK_RIGHT), Shift(VK_RIGHT)},
       Words,
       0,
       2,
       u"(before)",
       u"he",
       0},
      {"Ctrl+Backspace deletes a word",
       Words,
       11,
       11,
       {Ctrl(VK_BACK)},
       u"hello ",
       6,
       6,
       u"(before)",
       u"",
       1},
      {"Ctrl+Delete deletes a word",
       Words,
       0,
       0,
       {Ctrl(VK_DELETE)},
       u" world",
       0,
       0,
       u"(before)",
       u"",
       1},
      {"Ctrl+Backspace over a selection deletes it",
       Words,
       2,
       4,
       {Ctrl(VK_BACK)},
       u"heo world",
       2,
       2,
       u"(before)",
       u"",
       1},
      {"word moves keep pairs whole",
       u"ab " + kYoshi + kYoshi,
       7,
       7,
       {Ctrl(VK_LEFT)},
       u"ab " + kYoshi + kYoshi,
       3,
       3,
       u"(before)",
       u"",
       0},
      {"Ctrl+Backspace deletes pairs whole",
       u"ab " + kYoshi + kYoshi,
       7,
       7,
       {Ctrl(VK_BACK)},
       u"ab ",
       3,
       3,
       u"(before)",
       u"",
       1},
      {"Shift+Insert pastes",
       u"hello",
       5,
       5,
       {Shift(VK_INSERT)},
       u"hello(before)",
       13,
       13,
       u"(before)",
       u"",
       1},
      {"Ctrl+Insert copies", u"hello", 1, 4, {Ctrl(VK_INSERT)}, u"hello", 1, 4, u"ell", u"", 0},
      {"Shift+Delete cuts", u"hello", 1, 4, {Shift(VK_DELETE)}, u"ho", 1, 1, u"ell", u"", 1},
      {"Shift+Delete with nothing selected",
       u"hello",
       1,
       1,
       {Shift(VK_DELETE)},
       u"hello",
       1,
       1,
       u"(before)",
       u"",
       0},
      {"read-only: Shift+Insert pastes nothing",
       u"hello",
       5,
       5,
       {Shift(VK_INSERT)},
       u"hello",
       5,
       5,
       u"(before)",
       u"",
       0,
       true},
      {"read-only: Shift+Delete copies",
       u"hello",
       1,
       4,
       {Shift(VK_DELETE)},
       u"hello",
       1,
       4,
       u"ell",
       u"",
       0,
       true},
      {"read-only: no word deletion",
       Words,
       11,
       11,
       {Ctrl(VK_BACK), Ctrl(VK_DELETE)},
       Words,
       11,
       11,
       u"(before)",
       u"",
       0,
       true},
      {"password: nothing reaches the clipboard or primary",
       u"secret",
       0,
       0,
       {Ctrl('A'), Ctrl(VK_INSERT), Shift(VK_DELETE), Ctrl('C')},
       u"secret",
       0,
       6,
       u"(before)",
       u"",
       0,
       false,
       u'*'},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    // These three come before Prepare because the row before may have left the box read-only or a
    // password box, and the new text and selection should go into an ordinary one.
    Edit->SetMaxLength(0);
    Edit->SetReadOnly(false);
    Edit->SetPassWordChar(0);
    Activate();
    Prepare(R.Text, R.Start, R.End);
    // The row's own restrictions come after Prepare, so they apply to the keys and not to the
    // setup.
    Edit->SetReadOnly(R.ReadOnly);
    Edit->SetPassWordChar(R.PassWordChar);
    ASSERT_EQ(Ky()->UndoDepth(), 0u);  // a program's write of the text is not undone
    // The marker shows whether a row touched the clipboard, and it is also what the paste rows
    // insert: its 8 units after "hello" put the caret at 5 + 8 = 13.
    Clipboard()->SetAsText(u"(before)");
    // Cleared after Prepare has set the selection, so what is found later was put there by the
    // keys. That is why the Ctrl+Insert row expects an empty primary selection although 1 to 4
    // stays selected: copying does not announce the selection again.
    Headless::SetPrimarySelectionBytes("");
    Press(R.Strokes);
    EXPECT_EQ(StringToUtf8(Edit->Text()), StringToUtf8(R.Result));
    EXPECT_EQ(Edit->Selection(), (TTextSelection{R.NewStart, R.NewEnd}));
    EXPECT_EQ(StringToUtf8(Clipboard()->AsText()), StringToUtf8(R.Clipboard));
    EXPECT_EQ(StringToUtf8(Primary()), StringToUtf8(R.Primary));
    EXPECT_EQ(Ky()->UndoDepth(), R.UndoDepth);
  }
}

// Typing "abc" is one step, so a single Ctrl+Z empties the box and leaves one step to redo.
// Writing the text from code then has to drop that redo step as well as the undo steps.
TEST_F(KyEditTest, UndoCallsChangeAndAProgramsWriteForgetsTheHistory) {
  Activate();
  Headless::Type(u"abc");
  // The typed keys are handled before Changes is emptied; otherwise their notifications would be
  // counted with the one expected from the undo.
  Run();
  Changes.clear();
  Press({Ctrl('Z')});
  EXPECT_EQ(Edit->Text(), u"");
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Ky()->RedoDepth(), 1u);
  Edit->SetText(u"other");
  EXPECT_EQ(Ky()->UndoDepth(), 0u);
  EXPECT_EQ(Ky()->RedoDepth(), 0u);
  // Both keys find an empty history. Had the redo step survived the write, Ctrl+Y would apply an
  // edit recorded against the old text to "other".
  Press({Ctrl('Y'), Ctrl('Z')});
  EXPECT_EQ(Edit->Text(), u"other");
}

// Edits made before the box became read-only stay in the history, for a program's Undo and for
// the keys once the box is writable again; the keys leave a read-only text alone.
TEST_F(KyEditTest, ReadOnlyIgnoresUndoAndRedoKeysButKeepsTheHistory) {
  Activate();
  Headless::Type(u"ab cd");
  // Undoing one of the two steps leaves one to undo and one to redo, so the undo and redo keys
  // pressed below would both change the text if the read-only box obeyed them.
  Press({Ctrl('Z')});
  ASSERT_EQ(Edit->Text(), u"ab ");
  Edit->SetReadOnly(true);
  Changes.clear();
  Press({Ctrl('Z'), Ctrl('Y'), CtrlShift('Z')});
  EXPECT_EQ(Edit->Text(), u"ab ");
  EXPECT_TRUE(Changes.empty());
  // Depths are checked as well as the text: a key that did not change the text but dropped or
  // moved a step would be caught here.
  EXPECT_EQ(Ky()->UndoDepth(), 1u);
  EXPECT_EQ(Ky()->RedoDepth(), 1u);
  Edit->SetReadOnly(false);
  // The redo step kept through the read-only time is applied now and turns "ab " back into "ab
  // cd".
  Press({Ctrl('Y')});
  EXPECT_EQ(Edit->Text(), u"ab cd");
}

// What was typed before the box became a password box cannot be brought back by undo.
TEST_F(KyEditTest, BecomingAPasswordBoxForgetsTheHistory) {
  Activate();
  Headless::Type(u"secret");
  Run();
  ASSERT_EQ(Ky()->UndoDepth(), 1u);
  Edit->SetPassWordChar(u'*');
  EXPECT_EQ(Ky()->UndoDepth(), 0u);
  // End puts the caret behind the six letters, so the new letter is appended wherever the caret
  // was before.
  Headless::Tap(VK_END);
  Headless::Type(u"x");
  // Two presses, one for the "x" and one for the word typed earlier. Neither may be undone: the
  // first was typed into a password box, and the second lost its step when the box became one.
  Press({Ctrl('Z'), Ctrl('Z')});
  EXPECT_EQ(Edit->Text(), u"secretx");
  EXPECT_EQ(Ky()->UndoDepth(), 0u);
}

// Pasting three characters at the start of "abcde" would make eight, and the limit of 6 cuts the
// result to "XYZabc". The lost "de" lies outside the pasted range, so removing "XYZ" alone would
// give "abc"; the undo step has to bring the cut tail back too.
TEST_F(KyEditTest, UndoOfACutByTheMaximumLengthGivesTheTextBack) {
  Activate();
  Prepare(u"abcde", 0, 0);
  Edit->SetMaxLength(6);
  Clipboard()->SetAsText(u"XYZ");
  Press({Ctrl('V')});
  EXPECT_EQ(Edit->Text(), u"XYZabc");
  Press({Ctrl('Z')});
  EXPECT_EQ(Edit->Text(), u"abcde");
  // Redo has to repeat the cut along with the insertion, or the text would grow to eight
  // characters, past the limit.
  Press({Ctrl('Y')});
  EXPECT_EQ(Edit->Text(), u"XYZabc");
}

// ---- The mouse

TEST_F(KyEditTest, DoubleClickSelectsAWordAndTripleClickTheLine) {
  Activate();
  Prepare(u"hello world", 0, 0);
  Run();
  // The click positions are computed from the measured character widths, so the test does not
  // depend on the metrics of one font.
  const TTextChars Chars = Edit->BuildChars();
  // Text starts 4 pixels from the left edge of the box. Adding the widths of indices 0 to 6 takes
  // X into the word that spans 6 to 11.
  int32_t X = 4;
  for (int I = 0; I < 7; ++I)
    X += Chars[static_cast<size_t>(I)].Width;
  X -= 2;  // inside the "o" of "world"
  Headless::MultiClick(Form, At(X), 2);
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{6, 11}));
  EXPECT_EQ(Primary(), u"world");
  // A small move before the release keeps the word.
  Headless::Press(Form, At(X), mbLeft, 2);
  // The pointer moves 30 pixels while the button of the double click is still down. Treated as an
  // ordinary drag, this would replace the word by a selection ending at the pointer.
  Headless::Move(Form, At(X + 30));
  Headless::Release(Form, At(X + 30));
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{6, 11}));
  // The third press widens the selection from the word to the whole line, and the primary
  // selection has to follow it.
  Headless::MultiClick(Form, At(X), 3);
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 11}));
  EXPECT_EQ(Primary(), u"hello world");
  // On the space between the words: the space.
  Headless::MultiClick(Form,
                       At(4 + Chars[0].Width * 0 +
                          [&] {
                            // Adds up the six characters of "hello " and steps back one pixel,
                            // which lands on the last pixel of the space at index 5.
                            int32_t W = 0;
                            for (int I = 0; I < 6; ++I)
                              W += Chars[static_cast<size_t>(I)].Width;
                            return W - 1;
                          }()),
                       2);
  Run();
  // The space is a unit of its own for the double click; it is joined to neither of the words
  // beside it.
  EXPECT_EQ(Edit->Selection(), (TTextSelection{5, 6}));
}

TEST_F(KyEditTest, DragMakesThePrimarySelectionAndMiddleClickPastesIt) {
  Activate();
  Prepare(u"hello", 5, 5);
  Run();
  // The drag starts left of the first character and ends right of the last one, so both ends are
  // clamped to the text: 0 and 5.
  Headless::Press(Form, At(1));
  Headless::Move(Form, At(200));
  Headless::Release(Form, At(200));
  Run();
  EXPECT_EQ(Edit->Selection(), (TTextSelection{0, 5}));
  EXPECT_EQ(Primary(), u"hello");
  // Another program's primary selection, pasted at the pointer.
  Headless::SetPrimarySelectionBytes("XY");
  // The pointer is beyond the last character, so the paste goes to index 5 and leaves the caret at
  // 7. "hello" is still selected from the drag and must not be replaced, which is how a middle
  // click differs from Ctrl+V.
  Headless::Click(Form, At(110), mbMiddle);
  Run();
  EXPECT_EQ(Edit->Text(), u"helloXY");
  EXPECT_EQ(Edit->Selection(), (TTextSelection{7, 7}));
  EXPECT_EQ(Ky()->UndoDepth(), 1u);
  // Read-only: nothing.
  Edit->SetReadOnly(true);
  Headless::Click(Form, At(110), mbMiddle);
  Run();
  EXPECT_EQ(Edit->Text(), u"helloXY");
  // A password box's selection never becomes the primary selection.
  Edit->SetReadOnly(false);
  Edit->SetPassWordChar(u'*');
  // Emptied first, because "XY" is still there from the paste above and would hide whether the
  // password box wrote anything.
  Headless::SetPrimarySelectionBytes("");
  Headless::Press(Form, At(1));
  Headless::Move(Form, At(200));
  Headless::Release(Form, At(200));
  Headless::MultiClick(Form, At(10), 3);
  Run();
  // Seven units are selected, the whole of "helloXY". This shows that the gestures did select, so
  // the empty primary selection below is not merely the result of a missed click.
  EXPECT_EQ(Edit->SelLength(), 7);
  EXPECT_EQ(Headless::PrimarySelectionBytes(), "");
}

// ---- The look

TEST_F(KyEditTest, DisabledAndReadOnlyEditsSitOnTheButtonFace) {
  Prepare(u"W", 0, 0);
  Run();
  // Samples a point between the frame in column 0 and the text, which starts at column 4, so it
  // sees the background alone. It reads what is painted at that moment; hence the Run before each
  // use, to let the change of state repaint.
  const auto Inside = [&] { return Headless::Pixel(Form, kLeft + 2, kTop + 10); };
  EXPECT_EQ(Inside(), clWhite);
  Edit->SetReadOnly(true);
  Run();
  EXPECT_EQ(Inside(), ColorToRGB(clBtnFace));
  // Read-only is taken back before the box is disabled, so the face colour found next can be due
  // to Enabled alone.
  Edit->SetReadOnly(false);
  Edit->SetEnabled(false);
  Run();
  EXPECT_EQ(Inside(), ColorToRGB(clBtnFace));
  // The text in the disabled text colour: its darkest pixel is no darker than that colour.
  bool SawGrey = false;
  const TColor Grey = ColorToRGB(clGrayText);
  // Starts inside the frame and covers the area of the letter. One pixel of exactly the grey is
  // enough, since anti-aliased edges are blends of text and background colour.
  for (int32_t Y = 1; Y < 20; ++Y)
    for (int32_t X = 4; X < 20; ++X)
      SawGrey |= Headless::Pixel(Form, kLeft + X, kTop + Y) == Grey;
  EXPECT_TRUE(SawGrey);
  // The frame stays blue.
  EXPECT_EQ(Headless::Pixel(Form, kLeft, kTop + 10), clBlue);
}

// ---- Form files

// A form holding a TKyEdit written to a form file and read back into another form.
TEST_F(KyEditTest, PublishedPropertiesRoundTrip) {
  // Components are named because the names are written to the file, and the copy is found again by
  // one of them below.
  Form->SetName(u"Form");
  Engine->SetName(u"Engine");
  Edit->SetName(u"NameEdit");
  Ky()->SetText(u"名字");
  Ky()->SetMaxLength(8);
  Ky()->SetPassWordChar(u'●');
  Ky()->SetReadOnly(true);
  Ky()->SetSelectColor(clRed);
  Ky()->SetSelectFontColor(clYellow);
  // Written while the box is a password box. This text is the reference for the rest of the test:
  // it is read into Copy, compared with what Copy writes, and altered for the failing case at the
  // end.
  const std::string File = WriteComponentFile(Form);
  // A colour is written as its number with red in the lowest byte, so clRed appears as 255.
  for (const char* Expected : {"\"MaxLength\": 8", "\"PassWordChar\": \"●\"", "\"ReadOnly\": true",
                               "\"SelectColor\": 255"})
    EXPECT_NE(File.find(Expected), std::string::npos) << Expected << " in " << File;
  // A password box's text never reaches the file; an ordinary box's does.
  EXPECT_EQ(File.find("名字"), std::string::npos) << File;
  // The same box, now ordinary, has to write its text. This proves that the text was left out
  // above because of the password character and not because it was never stored.
  Ky()->SetPassWordChar(0);
  const std::string Ordinary = WriteComponentFile(Form);
  EXPECT_NE(Ordinary.find("\"Text\": \"名字\""), std::string::npos) << Ordinary;
  {
    TForm OrdinaryCopy(nullptr);
    ReadComponentFile(&OrdinaryCopy, Ordinary, "Ordinary.json");
    bool Found = false;
    for (int32_t I = 0; I < OrdinaryCopy.ComponentCount(); ++I)
      if (auto* E = dynamic_cast<TKyEdit*>(OrdinaryCopy.Components(I))) {
        EXPECT_EQ(E->Text(), u"名字");
        Found = true;
      }
    // Without this flag, a form read back with no TKyEdit in it would skip the comparison in the
    // loop and pass.
    EXPECT_TRUE(Found);
  }
  Ky()->SetPassWordChar(u'●');
  TForm Copy(nullptr);
  ReadComponentFile(&Copy, File, "Form.json");
  TKyEdit* Read = nullptr;
  for (int32_t I = 0; I < Copy.ComponentCount(); ++I)
    if (Copy.Components(I)->Name() == u"NameEdit")
      Read = dynamic_cast<TKyEdit*>(Copy.Components(I));
  // Ends the test here if the name is missing or belongs to another class, since the lines below
  // go through the pointer.
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(Read->Text(), u"");
  EXPECT_EQ(Read->MaxLength(), 8);
  EXPECT_EQ(Read->PassWordChar(), u'●');
  EXPECT_TRUE(Read->ReadOnly());
  EXPECT_EQ(Read->SelectColor(), clRed);
  EXPECT_EQ(Read->SelectFontColor(), clYellow);
  // The copy has an empty text while the original has two characters, yet both give the same file,
  // because the password box's text is not part of it.
  EXPECT_EQ(WriteComponentFile(&Copy), File);
  // Defaults are not written.
  Read->SetText(u"");
  // These are the declared defaults of the properties, the selection colours included, so setting
  // them has to remove the entries from the next file. A default changed in the class must be
  // changed here too.
  Read->SetMaxLength(0);
  Read->SetPassWordChar(0);
  Read->SetReadOnly(false);
  Read->SetSelectColor(clHighlight);
  Read->SetSelectFontColor(clWhite);
  const std::string Plain = WriteComponentFile(&Copy);
  for (const char* Absent : {"MaxLength", "PassWordChar", "ReadOnly", "SelectColor", "\"Text\""})
    EXPECT_EQ(Plain.find(Absent), std::string::npos) << Absent << " in " << Plain;
  // A password character is one character.
  std::string Bad = File;
  // Replaces the value together with its quotes, so the file stays well-formed JSON and the length
  // of the string is the one thing wrong. The size is taken in bytes because the character takes
  // three of them in UTF-8.
  Bad.replace(Bad.find("\"●\""), std::string("\"●\"").size(), "\"**\"");
  TForm Other(nullptr);
  try {
    ReadComponentFile(&Other, Bad, "Bad.json");
    ADD_FAILURE() << "a two-character password character was read";
  } catch (const Exception& E) {
    // The message has to name the property, so that someone with a broken form file can find the
    // entry.
    EXPECT_NE(StringToUtf8(E.Message()).find("PassWordChar"), std::string::npos)
        << StringToUtf8(E.Message());
  }
}

// ---- A random stream

// Keys, clicks of one to three presses, undo and redo in a seeded random order; after each
// step the selection lies inside the text, no surrogate pair is split, the maximum length
// holds, and an undo followed by a redo gives back the same text.
TEST_F(KyEditTest, RandomStreamKeepsTheInvariants) {
  // The seed is fixed and the values are reduced with %, so the stream is the same on each run and
  // with each standard library; the distributions of <random> do not promise that. A failing step
  // number can therefore be reproduced.
  std::mt19937 Random(20261216);
  // Mixes one-unit characters, a surrogate pair and spaces, so that word breaks and pairs turn up
  // next to each other.
  const String Pieces[] = {u"a", u"b ", u"世", kYoshi, u" ", u"xy"};
  const Stroke Keys[] = {Key(VK_LEFT),   Key(VK_RIGHT),   Key(VK_HOME),       Key(VK_END),
                         Key(VK_BACK),   Key(VK_DELETE),  Shift(VK_LEFT),     Shift(VK_RIGHT),
                         Ctrl(VK_LEFT),  Ctrl(VK_RIGHT),  CtrlShift(VK_LEFT), CtrlShift(VK_RIGHT),
                         Ctrl(VK_BACK),  Ctrl(VK_DELETE), Ctrl('A'),          Ctrl('C'),
                         Ctrl('X'),      Ctrl('V'),       Shift(VK_INSERT),   Shift(VK_DELETE),
                         Ctrl(VK_INSERT)};
  Activate();
  Edit->SetMaxLength(40);
  // An ASSERT returns from this lambda only, not from the test, so the loop has to ask
  // HasFatalFailure after calling it.
  const auto Check = [&](int Step) {
    SCOPED_TRACE(Step);
    const String& T = Edit->Text();
    const TTextSelection S = Edit->Selection();
    const auto Len = static_cast<int32_t>(T.size());
    ASSERT_LE(Len, 40);
    ASSERT_TRUE(S.StartPos >= 0 && S.StartPos <= Len && S.EndPos >= 0 && S.EndPos <= Len);
    // A pair that begins at P - 1 has its second half at P, so an end there would lie between the
    // halves. For P = 0 the question is about index -1, which has to be answered with no pair.
    for (int32_t P : {S.StartPos, S.EndPos})
      ASSERT_FALSE(KyEditPairAt(T, P - 1)) << "a selection end splits a pair at " << P;
    // Both directions are needed: the first check finds a high half without its low one, the
    // second a low half without its high one.
    for (size_t I = 0; I < T.size(); ++I) {
      const bool High = KyIsHighSurrogate(T[I]), Low = KyIsLowSurrogate(T[I]);
      if (High) {
        ASSERT_TRUE(I + 1 < T.size() && KyIsLowSurrogate(T[I + 1])) << "a lone half";
      }
      if (Low) {
        ASSERT_TRUE(I > 0 && KyIsHighSurrogate(T[I - 1])) << "a lone half";
      }
    }
  };
  for (int Step = 0; Step < 1500; ++Step) {
    switch (Random() % 5) {
      case 0: Headless::Type(Pieces[Random() % std::size(Pieces)]); break;
      case 1: EditKeys::Press(Keys[Random() % std::size(Keys)]); break;
      case 2: {
        // Gives -5 to 124, so some clicks fall left of the text.
        const int32_t X = static_cast<int32_t>(Random() % 130) - 5;
        const auto Clicks = static_cast<int32_t>(1 + Random() % 3);
        // C is the press count passed on, so three clicks arrive as a single, a double and a
        // triple click. The button is drawn anew for each press, and a middle-click paste can fall
        // in the middle of such a series.
        for (int32_t C = 1; C <= Clicks; ++C)
          Headless::Click(Form, At(X), Random() % 8 == 0 ? mbMiddle : mbLeft, C);
        break;
      }
      case 3: {
        Run();
        // Has to be a copy: the text changes under the two keys that follow.
        const String Before = Edit->Text();
        // With nothing to undo, Ctrl+Z would do nothing while Ctrl+Y could still apply a step
        // undone earlier. After typing "a" and undoing it, the pair of keys would turn the empty
        // text into "a" and the comparison would fail wrongly.
        if (Ky()->CanUndo()) {
          EditKeys::Press(Ctrl('Z'));
          EditKeys::Press(Ctrl('Y'));
          Run();
          ASSERT_EQ(StringToUtf8(Edit->Text()), StringToUtf8(Before)) << "step " << Step;
        }
        break;
      }
      // A lone undo or redo leaves the history part-way, so later steps also type, paste and click
      // while there are steps to redo.
      default: EditKeys::Press(Random() % 2 == 0 ? Ctrl('Z') : Ctrl('Y')); break;
    }
    Run();
    Check(Step);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
