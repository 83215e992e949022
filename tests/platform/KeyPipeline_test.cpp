// The order in which keys and characters reach the focused form, seen through a hook on its
// WindowProc: dialog keys and dialog characters are offered before the key and character
// messages themselves, and an answer at one step stops the later ones.

#include <gtest/gtest.h>

#include "platform/WinApi.h"
#include "support/FormFixture.h"

namespace {

// Each test drives simulated input into a shown form and compares the messages a MessageRecorder
// logged with a literal list, so both the order and the absence of a message are checked. The
// table tests share KeyMessagesOf, which builds a form, records what this filter accepts, and can
// answer one message in the form's place. The later tests set up their own recorders, because they
// also look at event handlers, key data or a second form.
bool IsKeyMessage(UINT Msg) {
  switch (Msg) {
    case CN_KEYDOWN:
    case CN_CHAR:
    case CM_WANTSPECIALKEY:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return true;
    default: return false;
  }
}

// The key messages that reach a new shown form's WindowProc while Input is delivered. The
// hook answers Answered (when not 0) with Result in place of the form.
std::vector<std::string> KeyMessagesOf(const std::function<void()>& Input, UINT Answered = 0,
                                       LRESULT Result = 0) {
  // The recorder hooks a form that is already shown, so messages from showing it are not in the
  // list. Being declared second, it is also destroyed before the form it watches.
  ShownForm Form;
  MessageRecorder Recorder(Form, IsKeyMessage);
  // The answer is not limited to messages the filter records: WM_GETDLGCODE is answered here but
  // never appears in the names. Returning nullopt leaves the message to the form.
  Recorder.Answer = [=](const TMessage& M) -> std::optional<LRESULT> {
    if (Answered != 0 && M.Msg == Answered) return Result;
    return std::nullopt;
  };
  Input();
  // Queued input has to be delivered before the names are read, or the list would end early.
  Headless::RunUntilIdle();
  return Recorder.Names();
}

struct PipelineCase {
  const char* Name;
  std::function<void()> Input;
  std::vector<std::string> Expected;
};

TEST(KeyPipeline, DialogStepsComeBeforeTheKeyAndTheCharacter) {
  // The number after each name is the key or character code. Left Ctrl and left Alt are expected
  // under their general codes, 17 and 18. With Alt held, F goes down as key 70 but is offered as
  // the lower-case character 102, with no CN_CHAR or WM_CHAR.
  const PipelineCase Cases[] = {
      {"Tab",
       [] { Headless::Tap(VK_TAB); },
       {"CN_KEYDOWN 9", "CM_WANTSPECIALKEY 9", "CM_DIALOGKEY 9", "WM_KEYDOWN 9", "CN_CHAR 9",
        "CM_DIALOGCHAR 9", "WM_CHAR 9", "WM_KEYUP 9"}},
      {"Left arrow",
       [] { Headless::Tap(VK_LEFT); },
       {"CN_KEYDOWN 37", "CM_WANTSPECIALKEY 37", "CM_DIALOGKEY 37", "WM_KEYDOWN 37",
        "WM_KEYUP 37"}},
      {"Enter",
       [] { Headless::Tap(VK_RETURN); },
       {"CN_KEYDOWN 13", "CM_WANTSPECIALKEY 13", "CM_DIALOGKEY 13", "WM_KEYDOWN 13", "CN_CHAR 13",
        "CM_DIALOGCHAR 13", "WM_CHAR 13", "WM_KEYUP 13"}},
      {"Escape",
       [] { Headless::Tap(VK_ESCAPE); },
       {"CN_KEYDOWN 27", "CM_WANTSPECIALKEY 27", "CM_DIALOGKEY 27", "WM_KEYDOWN 27", "CN_CHAR 27",
        "CM_DIALOGCHAR 27", "WM_CHAR 27", "WM_KEYUP 27"}},
      {"Delete is no dialog key and makes no character",
       [] { Headless::Tap(VK_DELETE); },
       {"CN_KEYDOWN 46", "WM_KEYDOWN 46", "WM_KEYUP 46"}},
      {"typed character",
       [] { Headless::Type(u"a"); },
       {"CN_CHAR 97", "CM_DIALOGCHAR 97", "WM_CHAR 97"}},
      {"Ctrl+C is character 3, and text typed with Ctrl held is not",
       [] {
         Headless::KeyDown(VK_LCONTROL);
         Headless::KeyDown('C');
         // This text must leave no trace: the expected list holds character 3, which comes from
         // the C key with Ctrl held, and no 99 for the typed letter.
         Headless::Type(u"c");
         Headless::KeyUp('C');
         Headless::KeyUp(VK_LCONTROL);
       },
       {"CN_KEYDOWN 17", "WM_KEYDOWN 17", "CN_KEYDOWN 67", "WM_KEYDOWN 67", "CN_CHAR 3",
        "CM_DIALOGCHAR 3", "WM_CHAR 3", "WM_KEYUP 67", "WM_KEYUP 17"}},
      {"Alt+letter is offered as a dialog character only",
       [] { Headless::Chord({VK_LMENU}, 'F'); },
       {"CN_KEYDOWN 18", "WM_KEYDOWN 18", "CN_KEYDOWN 70", "WM_KEYDOWN 70", "CM_DIALOGCHAR 102",
        "WM_KEYUP 70", "WM_KEYUP 18"}},
  };
  for (const PipelineCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(KeyMessagesOf(Case.Input), Case.Expected);
  }
}

struct AnsweredCase {
  const char* Name;
  std::function<void()> Input;
  std::vector<std::string> Expected;
  // May be a message that Expected does not list, such as WM_GETDLGCODE, whose Result is then a
  // set of DLGC_ flags.
  UINT Answered;
  LRESULT Result;
};

TEST(KeyPipeline, AnAnswerAtOneStepDecidesTheLaterOnes) {
  // An answer removes only the steps that depend on it. Claiming Enter at CM_WANTSPECIALKEY drops
  // CM_DIALOGKEY alone, while handling Escape at CM_DIALOGKEY also drops WM_KEYDOWN and the whole
  // character sequence. WM_KEYUP still arrives in both cases.
  const AnsweredCase Cases[] = {
      {"a claimed special key skips the dialog key",
       [] { Headless::Tap(VK_RETURN); },
       {"CN_KEYDOWN 13", "CM_WANTSPECIALKEY 13", "WM_KEYDOWN 13", "CN_CHAR 13", "CM_DIALOGCHAR 13",
        "WM_CHAR 13", "WM_KEYUP 13"},
       CM_WANTSPECIALKEY,
       1},
      {"arrows wanted through WM_GETDLGCODE skip the dialog key",
       [] { Headless::Tap(VK_RIGHT); },
       {"CN_KEYDOWN 39", "CM_WANTSPECIALKEY 39", "WM_KEYDOWN 39", "WM_KEYUP 39"},
       WM_GETDLGCODE,
       DLGC_WANTARROWS},
      {"wanting arrows does not claim Tab",
       [] { Headless::Tap(VK_TAB); },
       {"CN_KEYDOWN 9", "CM_WANTSPECIALKEY 9", "CM_DIALOGKEY 9", "WM_KEYDOWN 9", "CN_CHAR 9",
        "CM_DIALOGCHAR 9", "WM_CHAR 9", "WM_KEYUP 9"},
       WM_GETDLGCODE,
       DLGC_WANTARROWS},
      {"a handled dialog key produces neither key down nor character",
       [] { Headless::Tap(VK_ESCAPE); },
       {"CN_KEYDOWN 27", "CM_WANTSPECIALKEY 27", "CM_DIALOGKEY 27", "WM_KEYUP 27"},
       CM_DIALOGKEY,
       1},
      {"a handled dialog character is not delivered",
       [] { Headless::Type(u"a"); },
       {"CN_CHAR 97", "CM_DIALOGCHAR 97"},
       CM_DIALOGCHAR,
       1},
      {"characters wanted through WM_GETDLGCODE skip the dialog character",
       [] { Headless::Type(u"a"); },
       {"CN_CHAR 97", "WM_CHAR 97"},
       WM_GETDLGCODE,
       DLGC_WANTCHARS},
  };
  for (const AnsweredCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(KeyMessagesOf(Case.Input, Case.Answered, Case.Result), Case.Expected);
  }
}

TEST(KeyPipeline, TextArrivesAsOneCharacterPerCodeUnit) {
  ShownForm Form;
  MessageRecorder Recorder(Form, [](UINT Msg) { return Msg == WM_CHAR; });
  String Pressed;
  Form->SetOnKeyPress([&](TObject*, Char& Key) { Pressed.push_back(Key); });
  // One code unit, then a character outside the basic plane: a surrogate pair.
  const String Text = u"\u00E9\U0001F600";
  Headless::Type(Text);
  Headless::RunUntilIdle();
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D (55357), and its lower
  // ten, 0x200, give 0xDE00 (56832).
  EXPECT_EQ(Recorder.Names(),
            (std::vector<std::string>{"WM_CHAR 233", "WM_CHAR 55357", "WM_CHAR 56832"}));
  EXPECT_EQ(Pressed, Text);
}

TEST(KeyPipeline, KeyDataMarksRepeatReleaseAndAlt) {
  ShownForm Form;
  MessageRecorder Recorder(Form, [](UINT Msg) { return Msg == WM_KEYDOWN || Msg == WM_KEYUP; });
  Headless::KeyDown(VK_DELETE);
  Headless::KeyDown(VK_DELETE, true);
  Headless::KeyUp(VK_DELETE);
  Headless::Chord({VK_LMENU}, VK_F1);
  Headless::RunUntilIdle();
  // Seven messages are recorded, and dropping the two of Alt itself leaves five. The repeat bit
  // tells that the key was already down, so a release carries it too, even for F1, which was
  // pressed only once.
  std::vector<int32_t> Flags;
  for (const TMessage& M : Recorder.Records())
    if (LoWord(M.WParam) != VK_MENU)
      Flags.push_back(static_cast<int32_t>(M.LParam) & (KF_REPEAT | KF_UP | KF_ALTDOWN));
  EXPECT_EQ(Flags, (std::vector<int32_t>{0, KF_REPEAT, KF_REPEAT | KF_UP, KF_ALTDOWN,
                                         KF_ALTDOWN | KF_REPEAT | KF_UP}));
}

TEST(KeyPipeline, KeysGoToTheFormThatHasTheFocus) {
  ShownForm First;
  ShownForm Second;
  MessageRecorder FirstRecorder(First, [](UINT Msg) { return Msg == WM_CHAR; });
  MessageRecorder SecondRecorder(Second, [](UINT Msg) { return Msg == WM_CHAR; });
  // The form shown last has the focus, and the rest of the test depends on that starting point.
  ASSERT_EQ(GetFocus(), Second->Handle());
  Headless::Type(u"x");
  // The focus moves before the queue is run, so x must stay with Second although First is focused
  // by the time RunUntilIdle is called.
  Headless::Activate(First);
  Headless::Type(u"y");
  Headless::RunUntilIdle();
  EXPECT_EQ(SecondRecorder.Names(), std::vector<std::string>{"WM_CHAR 120"});
  EXPECT_EQ(FirstRecorder.Names(), std::vector<std::string>{"WM_CHAR 121"});
}

}  // namespace
