// What an edit of the text repaints: after typing, deleting, pasting, undoing or a program's
// write, anywhere in the text, with and without a selection, in a password box and a read-only
// one, the window shows exactly the pixels of a repaint of the whole edit in the same state, also
// when several edits and the caret's blink come between whole repaints; and a character added at
// the end repaints only the columns it changed.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "library/KyEdit.h"
#include "platform/Clipbrd.h"
#include "platform/WinApi.h"
#include "tests/library/EditFixture.h"
#include "tests/library/EditKeyTable.h"

namespace {

using EditKeys::Ctrl;
using EditKeys::Key;
using EditKeys::Stroke;
using EditKeys::Type;

class EditRepaintTest : public EditTest {
 protected:
  EditRepaintTest() {
    MakeEdit = [](TComponent* Owner) { return new TKyEdit(Owner); };
  }
  TKyEdit* Ky() { return static_cast<TKyEdit*>(Edit); }
  // Everything painted anew, so that the next edit starts from a window that shows the state.
  void RepaintWhole() {
    Edit->Invalidate();
    Run();
  }
};

using Step = std::function<void()>;

Step Keys(std::vector<Stroke> Strokes) {
  return [Strokes] { EditKeys::PressAll(Strokes); };
}

TEST_F(EditRepaintTest, AfterEveryEditTheWindowShowsAWholeRepaintsPixels) {
  struct Row {
    const char* Name;
    String Text;
    int32_t Start, End;
    std::vector<Step> Steps;  // each followed by the loop's turn, which paints what it changed
    Char Mask = 0;
    bool ReadOnly = false;
  };
  const String Pair = u"\U00020BB7";
  const String Long(40, u'm');
  // x, the pair or its high half alone, y (appended: operator+ here trips a false -Wrestrict
  // in GCC 12).
  String Joined(u"x"), Split(u"x");
  Joined.append(Pair).append(u"y");
  Split.append(1, Pair[0]).append(u"y");
  const Step Blink = [this] { EditTest::Blink(); };
  const Step Paste = Keys({Ctrl('V')});
  const Row Rows[] = {
      {"typing at the end", u"abc", 3, 3, {Keys({Type(u"x")})}},
      {"typing a wide character in the middle", u"abcdef", 2, 2, {Keys({Type(u"W")})}},
      {"typing at the start", u"lil", 0, 0, {Keys({Type(u"W")})}},
      {"typing a word, a paint after each character",
       u"ab",
       1,
       1,
       {Keys({Type(u"W")}), Keys({Type(u"i")}), Keys({Type(u"W")})}},
      {"keys in one turn of the loop",
       u"hello",
       2,
       2,
       {Keys({Type(u"WW"), Key(VK_BACK), Key(VK_DELETE), Type(u"i")})}},
      {"Backspace at the end", u"abcW", 4, 4, {Keys({Key(VK_BACK)})}},
      {"Backspace in the middle", u"hello world", 5, 5, {Keys({Key(VK_BACK)})}},
      {"Backspace to an empty box", u"W", 1, 1, {Keys({Key(VK_BACK)})}},
      {"Delete in the middle", u"hello world", 3, 3, {Keys({Key(VK_DELETE)})}},
      {"Ctrl+Backspace deletes a word", u"hello world", 11, 11, {Keys({Ctrl(VK_BACK)})}},
      {"a paste of several characters in the middle", u"ab", 1, 1, {Paste}},
      {"a paste over a selection", u"hello", 1, 4, {Paste}},
      {"typing over a selection", u"hello", 1, 4, {Keys({Type(u"x")})}},
      {"Backspace on a selection", u"hello", 4, 1, {Keys({Key(VK_BACK)})}},
      {"undo of typed words", u"abc", 3, 3, {Keys({Type(u"de fW")}), Keys({Ctrl('Z')})}},
      {"undo and redo of a paste", u"abc", 1, 1, {Paste, Keys({Ctrl('Z')}), Keys({Ctrl('Y')})}},
      {"a surrogate pair typed at the end and in the middle",
       u"ab",
       2,
       2,
       {Keys({Type(Pair)}), Keys({Key(VK_LEFT), Key(VK_LEFT), Type(Pair)})}},
      {"a program's text that splits a pair and completes it again",
       Joined,
       3,
       3,
       {[this, Split] { Edit->SetText(Split); }, [this, Joined] { Edit->SetText(Joined); }}},
      {"a pair deleted by Backspace", u"a" + Pair + u"b", 3, 3, {Keys({Key(VK_BACK)})}},
      {"text past the right limit, typing near the start", Long, 2, 2, {Keys({Type(u"W")})}},
      {"typing that scrolls", Long, 40, 40, {Keys({Type(u"W")})}},
      {"scrolled, Delete before the end", Long + u"W", 39, 39, {Keys({Key(VK_DELETE)})}},
      {"typing with the caret hidden by a blink", u"abc", 3, 3, {Blink, Keys({Type(u"W")})}},
      {"a blink between two keys",
       u"abc",
       1,
       1,
       {Keys({Type(u"W")}), Blink, Keys({Key(VK_BACK)}), Blink, Keys({Type(u"i")})}},
      {"the caret moved by a program after a key, before the paint",
       u"abc",
       3,
       3,
       {[this] {
          EditKeys::PressAll({Type(u"W")});
          Run();
        },
        [this] {
          Edit->SetText(u"abcWx");
          Edit->SetSelStart(1);
        }}},
      {"typing, then a selection reaching left of it, in one turn",
       u"hello",
       3,
       3,
       {Keys({Type(u"W"), EditKeys::Shift(VK_LEFT), EditKeys::Shift(VK_LEFT),
              EditKeys::Shift(VK_LEFT)})}},
      {"the same with the caret hidden by a blink",
       u"hello",
       3,
       3,
       {Blink, Keys({Type(u"W"), EditKeys::Shift(VK_LEFT), EditKeys::Shift(VK_LEFT),
                     EditKeys::Shift(VK_LEFT)})}},
      {"a click moving the caret, then a program's text after it",
       u"hello world",
       11,
       11,
       {[this] { Headless::Click(Form, At(12)); }, [this] { Edit->SetText(u"hello worldW"); }}},
      {"a click moving the caret, a blink, then a key",
       u"hello world",
       11,
       11,
       {[this] { Headless::Click(Form, At(12)); }, Blink, Keys({Type(u"W")})}},
      {"the caret moved by a program, a blink, then a key",
       u"abcdef",
       6,
       6,
       {[this] { Edit->SetSelStart(2); }, Blink, Keys({Type(u"W")})}},
      {"the maximum length cuts the text, a blink, then a key",
       u"hello world",
       2,
       2,
       {[this] { Edit->SetMaxLength(8); }, Blink, Keys({Type(u"W")})}},
      {"a click moving the caret, then a key",
       u"hello world",
       11,
       11,
       {[this] { Headless::Click(Form, At(12)); }, Keys({Type(u"W")})}},
      {"the caret moved by a program, then a key",
       u"abcdef",
       6,
       6,
       {[this] { Edit->SetSelStart(2); }, Keys({Type(u"W")})}},
      {"a program's shorter and longer texts",
       u"hello world",
       11,
       11,
       {[this] { Edit->SetText(u"hello"); }, [this] { Edit->SetText(u"hello WWW"); }}},
      {"a program's selected text in the middle and at the end",
       u"hello",
       2,
       2,
       {[this] { Edit->SetSelText(u"WW"); }, Keys({Key(VK_END)}),
        [this] { Edit->SetSelText(u"ii"); }}},
      {"the maximum length cuts the text, then a key",
       u"hello world",
       2,
       2,
       {[this] { Edit->SetMaxLength(8); }, Keys({Type(u"W")})}},
      {"typing into a full box",
       u"abc",
       1,
       1,
       {[this] { Edit->SetMaxLength(3); }, Keys({Type(u"W")})}},
      {"password: typing in the middle", u"secret", 3, 3, {Keys({Type(u"q")})}, u'*'},
      {"password: Backspace at the end", u"secret", 6, 6, {Keys({Key(VK_BACK)})}, u'*'},
      {"read-only: a program's text on the button face",
       u"abc",
       3,
       3,
       {[this] { Edit->SetText(u"abW"); }},
       0,
       true},
  };
  Activate();
  Clipboard()->SetAsText(u"WWiiW");
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    Edit->SetMaxLength(0);
    Ky()->SetReadOnly(R.ReadOnly);
    Edit->SetPassWordChar(R.Mask);
    Prepare(R.Text, R.Start, R.End);
    if (!Edit->CaretPhase()) EditTest::Blink();  // every row starts with the caret shown
    RepaintWhole();
    int Number = 0;
    for (const Step& Do : R.Steps) {
      SCOPED_TRACE(++Number);
      Do();
      Run();
    }
    const std::vector<TColor> Shown = Picture();
    RepaintWhole();
    EXPECT_EQ(Shown, Picture());
    if (HasFailure()) {
      Headless::SavePng(Form, "EditRepaint.png");
      return;
    }
  }
}

// A character typed at the end changes the columns of the last cell (which a pair could have
// completed), its own and the caret's: the cells before it are not sent again. The same holds
// on an empty box.
TEST_F(EditRepaintTest, ACharacterAddedAtTheEndRepaintsOnlyItsColumns) {
  struct Row {
    const char* Name;
    String Text;
  };
  const Row Rows[] = {{"after three characters", u"abc"}, {"on an empty box", u""}};
  Activate();
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const auto Len = static_cast<int32_t>(R.Text.size());
    Prepare(R.Text, Len, Len);
    RepaintWhole();
    Headless::Type(u"W");
    Run();
    const std::vector<TRect> Sent = Headless::LastPresented(Form);
    ASSERT_EQ(Sent.size(), 1U);
    const int32_t Kept = Len > 0 ? Len - 1 : 0;
    EXPECT_GE(Sent[0].Left, kLeft + 4 + WidthBefore(Kept));
    EXPECT_LE(Sent[0].Right, kLeft + 4 + WidthBefore(Len + 1) + 3);
    EXPECT_LT(Sent[0].Width(), Edit->Width() / 4);
  }
}

}  // namespace
