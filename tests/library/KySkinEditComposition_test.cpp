// The skin edit while a person composes through an input method: the composition drawn in
// place of the selection with an underline and the caret at its cursor, committed through the
// typing step or cancelled leaving everything as it was, scrolled into view, never in a
// password box, kept once when the focus leaves, and handlers that delete the edit or its form
// meanwhile.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/WinApi.h"
#include "support/FormFixture.h"
#include "tests/library/EditFixture.h"

namespace {

class EditCompositionTest : public EditTest {
 protected:
  int32_t TextHeight() {
    TBitmap Measure;
    Measure.Canvas()->Font()->Assign(Edit->Font());
    return Measure.Canvas()->TextHeight(u"yY");
  }
  int32_t BandTop() { return (Edit->Height() - TextHeight()) / 2; }
  int32_t UnderlineRow() { return std::min(BandTop() + TextHeight(), Edit->Height() - 2); }
  // The widths of the first Count characters of Text in the edit's font.
  int32_t WidthOf(const String& Text, int32_t Count) {
    TBitmap Measure;
    Measure.Canvas()->Font()->Assign(Edit->Font());
    int32_t Total = 0;
    for (int32_t I = 0; I < Count; ++I)
      Total += Measure.Canvas()->TextWidth(Text.substr(static_cast<size_t>(I), 1));
    return Total;
  }
  // A second edit below the first, showing Text unfocused: what the glyphs look like.
  TKyCustomEdit* Reference(const String& Text) {
    auto* Other = new TKyCustomEdit(Form);
    Other->SetControlEngine(Engine);
    Other->SetBounds(kLeft, kTop + 30, 120, 21);
    Other->SetText(Text);
    Run();
    return Other;
  }
  void Save(const char* Name) {
    if (HasFailure()) Headless::SavePng(Form, Name);
  }
};

// The composition's glyphs are the glyphs of the same text typed, the underline runs under
// them only, the caret stands at the composition's cursor, and the text itself is unchanged.
TEST_F(EditCompositionTest, DrawnInPlaceWithUnderlineAndCaretAtItsCursor) {
  Activate();
  Headless::Type(u"ab");
  Run();
  Reference(u"ab你好");
  Headless::Compose(u"你好", 1);
  Run();
  EXPECT_EQ(Edit->Text(), u"ab");
  EXPECT_TRUE(Edit->Composing());
  const int32_t From = 4 + WidthOf(u"ab", 2), To = 4 + WidthOf(u"ab你好", 4);
  const int32_t Caret = 4 + WidthOf(u"ab你好", 3);
  const int32_t Row = UnderlineRow();
  for (int32_t Y = 1; Y < Row; ++Y)
    for (int32_t X = 4; X < To; ++X) {
      if (X == Caret) continue;
      ASSERT_EQ(Pixel(X, Y), Headless::Pixel(Form, kLeft + X, kTop + 30 + Y)) << X << "," << Y;
    }
  for (int32_t X = From; X < To; ++X)
    ASSERT_EQ(Pixel(X, Row), clBlack) << X;
  for (int32_t X = 4; X < From; ++X)
    ASSERT_EQ(Pixel(X, Row), Headless::Pixel(Form, kLeft + X, kTop + 30 + Row)) << X;
  EXPECT_EQ(Pixel(Caret, BandTop() + 1), clBlack);
  // The candidate window opens at the composition's cursor.
  const TPoint Screen = Form->ClientToScreen({kLeft + Caret, kTop});
  EXPECT_EQ(Headless::TextInputRect(), Bounds(Screen.X, Screen.Y, 3, 21));
  Save("Composition.png");
}

// Starting and cancelling a composition leaves every pixel as it was.
TEST_F(EditCompositionTest, NothingComposedIsEveryPixelAsBefore) {
  Activate();
  Headless::Type(u"abc");
  Headless::Tap(VK_LEFT);
  Run();
  const std::vector<TColor> Before = Picture();
  Headless::Compose(u"ni");
  Run();
  EXPECT_NE(Picture(), Before);
  Headless::CancelComposition();
  Run();
  EXPECT_EQ(Picture(), Before);
  EXPECT_FALSE(Edit->Composing());
}

struct EndCase {
  const char* Name;
  std::function<void()> End;
  String Text;
  TTextSelection Selection;
  size_t Changes;
};

// A commit replaces the selection through the typing step (one change per character); a
// cancel leaves the text and the selection as they were.
TEST_F(EditCompositionTest, CommitReplacesTheSelectionAndCancelKeepsIt) {
  const EndCase Cases[] = {
      {"commit", [] { Headless::CommitComposition(u"你好"); }, u"h你好o", {3, 3}, 2},
      {"cancel", [] { Headless::CancelComposition(); }, u"hello", {1, 4}, 0},
      {"Escape, then the input method's cancel",
       [] {
         Headless::Tap(VK_ESCAPE);
         Headless::CancelComposition();
       },
       u"hello",
       {1, 4},
       0},
  };
  for (const EndCase& Case : Cases) {
    Activate();
    Prepare(u"hello", 1, 4);
    Headless::Compose(u"nihao");
    Run();
    EXPECT_EQ(Edit->Text(), u"hello") << Case.Name;
    Case.End();
    Run();
    EXPECT_EQ(Edit->Text(), Case.Text) << Case.Name;
    EXPECT_EQ(Edit->Selection(), Case.Selection) << Case.Name;
    EXPECT_EQ(Changes.size(), Case.Changes) << Case.Name;
  }
}

TEST_F(EditCompositionTest, MaxLengthAndReadOnlyApplyToTheCommittedText) {
  Activate();
  Edit->SetMaxLength(3);
  Headless::Type(u"ab");
  Headless::Compose(u"nihao");
  Headless::CommitComposition(u"你好");
  Run();
  EXPECT_EQ(Edit->Text(), u"ab你");
  // A read-only edit shows no composition and takes no committed text.
  Edit->SetReadOnly(true);
  Headless::Compose(u"ni");
  Run();
  EXPECT_FALSE(Edit->Composing());
  Headless::CommitComposition(u"你");
  Run();
  EXPECT_EQ(Edit->Text(), u"ab你");
}

// The keys the input method takes edit the composition only: Backspace leaves the committed
// text, Enter presses nothing of the form's.
TEST_F(EditCompositionTest, KeysTakenByTheInputMethodReachNeitherTheEditNorTheForm) {
  Activate();
  Headless::Type(u"ab");
  Run();
  std::vector<Word> KeysSeen;
  Edit->SetOnKeyDown([&](TObject*, Word& Key, TShiftState) { KeysSeen.push_back(Key); });
  MessageRecorder Recorder(Form, [](UINT Msg) { return Msg == CN_KEYDOWN || Msg == CN_CHAR; });
  Headless::Compose(u"nihao");
  for (Word Key : {VK_BACK, VK_RETURN, VK_ESCAPE, VK_SPACE, VK_LEFT, Word{'1'}})
    Headless::Tap(Key);
  Headless::Compose(u"niha");
  Run();
  EXPECT_EQ(Edit->Text(), u"ab");
  EXPECT_TRUE(KeysSeen.empty());
  EXPECT_TRUE(Recorder.Names().empty());
  Headless::CommitComposition(u"你");
  Headless::Tap(VK_BACK);
  Run();
  EXPECT_EQ(Edit->Text(), u"ab");
  EXPECT_EQ(KeysSeen, std::vector<Word>{VK_BACK});
}

// The composition's cursor stays in view, and the candidate window follows it.
TEST_F(EditCompositionTest, LongCompositionScrollsToItsCursor) {
  Activate();
  const String Long = u"zhonghuarenmingongheguowansuiwansui";
  Headless::Compose(Long);
  Run();
  EXPECT_LT(Edit->VirtualPosition(), 0);
  const int32_t CaretX =
      4 + Edit->VirtualPosition() + WidthOf(Long, static_cast<int32_t>(Long.size()));
  EXPECT_LE(CaretX, Edit->Width() - 5);
  EXPECT_EQ(Pixel(CaretX, BandTop() + 1), clBlack);
  EXPECT_EQ(Headless::TextInputRect().Left, Form->ClientToScreen({kLeft + CaretX, 0}).X);
  Headless::Compose(Long, 0);
  Run();
  EXPECT_EQ(Edit->VirtualPosition(), 0);
  EXPECT_EQ(Headless::TextInputRect().Left, Form->ClientToScreen({kLeft + 4, 0}).X);
  Headless::CancelComposition();
  Run();
  EXPECT_EQ(Edit->VirtualPosition(), 0);
}

// The caret blinks while composing, at the composition's cursor.
TEST_F(EditCompositionTest, CaretBlinksAtTheCompositionsCursor) {
  Activate();
  Headless::Compose(u"ni");
  Run();
  const int32_t X = 4 + WidthOf(u"ni", 2);
  EXPECT_EQ(Pixel(X, BandTop() + 1), clBlack);
  Blink();
  EXPECT_EQ(Pixel(X, BandTop() + 1), clWhite);
  Blink();
  EXPECT_EQ(Pixel(X, BandTop() + 1), clBlack);
}

// A password box turns the input method off while it has the focus: letters are plain
// characters, masked, and nothing of a composition is drawn.
TEST_F(EditCompositionTest, PasswordBoxTurnsTheInputMethodOff) {
  auto* Plain = Reference(u"");
  Edit->SetPassWordChar(u'*');
  Activate();
  EXPECT_FALSE(Headless::InputMethodOpen());
  const std::vector<TColor> Before = Picture();
  Headless::Compose(u"ni");
  Run();
  EXPECT_FALSE(Edit->Composing());
  EXPECT_EQ(Picture(), Before);
  Headless::Type(u"a");
  Run();
  EXPECT_EQ(Edit->Text(), u"a");
  // The plain edit has it on again.
  Headless::Click(Form, {kLeft + 1, kTop + 40});
  Run();
  EXPECT_TRUE(Plain->Focused());
  EXPECT_TRUE(Headless::InputMethodOpen());
  Activate();
  EXPECT_FALSE(Headless::InputMethodOpen());
  Edit->SetPassWordChar(0);
  EXPECT_TRUE(Headless::InputMethodOpen());
}

// A plain edit that becomes a password box or read-only mid-composition drops the composition.
TEST_F(EditCompositionTest, BecomingAPasswordOrReadOnlyBoxDropsTheComposition) {
  const std::pair<const char*, std::function<void(TKyCustomEdit*)>> Cases[] = {
      {"password", [](TKyCustomEdit* E) { E->SetPassWordChar(u'*'); }},
      {"read-only", [](TKyCustomEdit* E) { E->SetReadOnly(true); }},
  };
  for (const auto& [Name, Change] : Cases) {
    Headless::Use();
    delete Form;
    Build();
    Activate();
    Headless::Compose(u"ni");
    Run();
    Change(Edit);
    Run();
    EXPECT_FALSE(Edit->Composing()) << Name;
    EXPECT_EQ(Headless::InputMethodResets(), 1) << Name;
    EXPECT_EQ(Edit->Text(), u"") << Name;
    // The input method's own end of it, after its reset, changes nothing.
    Headless::CancelComposition();
    Run();
    EXPECT_EQ(Edit->Text(), u"") << Name;
  }
  EXPECT_TRUE(Headless::InputMethodOpen());
  Edit->SetReadOnly(false);
  Edit->SetPassWordChar(u'*');
  EXPECT_FALSE(Headless::InputMethodOpen());
}

struct FocusCase {
  const char* Name;
  std::function<void(EditCompositionTest&)> Leave;
  size_t TypedAfter;  // code units in both edits after "x" is typed (nowhere without the focus)
};

// The focus leaving mid-composition keeps what was composed, once: the input method forgets it.
TEST_F(EditCompositionTest, FocusLeavingKeepsTheCompositionOnce) {
  const FocusCase Cases[] = {
      {"click on the other edit",
       [](EditCompositionTest& T) {
         Headless::Click(T.Form, {kLeft + 1, kTop + 40});
       },
       5},
      {"the desktop takes the focus", [](EditCompositionTest& T) { Headless::Deactivate(T.Form); },
       4},
      {"click in the edit itself",
       [](EditCompositionTest& T) { Headless::Click(T.Form, T.At(100)); }, 5},
  };
  for (const FocusCase& Case : Cases) {
    Headless::Use();
    delete Form;
    Build();
    auto* Other = Reference(u"");
    Activate();
    Headless::Type(u"ab");
    Headless::Compose(u"你好", 1);
    Run();
    Case.Leave(*this);
    Run();
    EXPECT_EQ(Edit->Text(), u"ab你好") << Case.Name;
    EXPECT_FALSE(Edit->Composing()) << Case.Name;
    EXPECT_EQ(Headless::InputMethodResets(), 1) << Case.Name;
    // What the input method reports after its reset composes afresh.
    Headless::CancelComposition();
    Headless::Type(u"x");
    Run();
    EXPECT_EQ(Edit->Text().size() + Other->Text().size(), Case.TypedAfter) << Case.Name;
  }
}

enum class Victim { Edit, Form };

struct DeleteCase {
  const char* Name;
  Victim Deleted;
  // Where the handler runs: set up on the edit, then the input that fires it.
  std::function<void(EditCompositionTest&, std::function<void()>)> Arm;
};

// A handler that deletes the edit or its form while the edit composes or commits: nothing is
// touched afterwards, and the input method is not left composing for a deleted edit.
TEST_F(EditCompositionTest, HandlersDeleteTheEditOrItsFormDuringAComposition) {
  const DeleteCase Cases[] = {
      {"OnChange of the commit, edit", Victim::Edit,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Edit->SetOnChange([Kill](TObject*) { Kill(); });
         Headless::CommitComposition(u"你好");
       }},
      {"OnChange of the commit, form", Victim::Form,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Edit->SetOnChange([Kill](TObject*) { Kill(); });
         Headless::CommitComposition(u"你好");
       }},
      {"OnKeyPress of the text kept at a focus change, edit", Victim::Edit,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Edit->SetOnKeyPress([Kill](TObject*, Char&) { Kill(); });
         Headless::Click(T.Form, {kLeft + 1, kTop + 40});
       }},
      {"OnChange of the text kept at a focus change, form", Victim::Form,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Edit->SetOnChange([Kill](TObject*) { Kill(); });
         Headless::Deactivate(T.Form);
       }},
      {"OnChange of the text kept at a click, edit", Victim::Edit,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Edit->SetOnChange([Kill](TObject*) { Kill(); });
         Headless::Click(T.Form, T.At(100));
       }},
      {"the form's key-down before the composition's next update, edit", Victim::Edit,
       [](EditCompositionTest& T, std::function<void()> Kill) {
         T.Form->SetKeyPreview(true);
         T.Form->SetOnKeyDown([Kill](TObject*, Word&, TShiftState) { Kill(); });
         Headless::Tap(VK_F1);
         Headless::Compose(u"nihao");
         Headless::CommitComposition(u"你好");
       }},
  };
  for (const DeleteCase& Case : Cases) {
    Headless::Use();
    delete Form;
    Build();
    Reference(u"");
    Activate();
    Headless::Compose(u"ni");
    Run();
    bool Killed = false;
    Case.Arm(*this, [&] {
      if (Killed) return;
      Killed = true;
      if (Case.Deleted == Victim::Edit) {
        delete Edit;
      } else {
        delete Form;
        Form = nullptr;
      }
      Edit = nullptr;
    });
    Run();
    EXPECT_TRUE(Killed) << Case.Name;
    // The input method composes afresh, for whatever has the focus now.
    Headless::Compose(u"ma");
    Headless::CommitComposition(u"吗");
    Headless::Tap(VK_BACK);
    Run();
    if (Form == nullptr) Build();
  }
}

// A skin control that shows no composition leaves the messages to its host.
TEST_F(EditCompositionTest, ControlWithoutCompositionPassesItToTheHost) {
  auto* Plain = new TKySkinControl(Form);
  Plain->SetControlEngine(Engine);
  Plain->SetBounds(kLeft, kTop + 30, 20, 20);
  Run();
  Headless::Click(Form, {kLeft + 5, kTop + 35});
  Run();
  MessageRecorder Recorder(Form, [](UINT Msg) {
    return Msg == WM_IME_STARTCOMPOSITION || Msg == WM_IME_COMPOSITION ||
           Msg == WM_IME_ENDCOMPOSITION;
  });
  Headless::Compose(u"ni");
  Headless::CancelComposition();
  Run();
  EXPECT_EQ(Recorder.Names(),
            (std::vector<std::string>{"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION",
                                      "WM_IME_ENDCOMPOSITION"}));
  // The edit, once active, takes them itself.
  Activate();
  Recorder.Clear();
  Headless::Compose(u"ni");
  Run();
  EXPECT_TRUE(Edit->Composing());
}

}  // namespace
