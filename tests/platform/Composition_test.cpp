// An input method's composition as the focused form receives it: start, each update with the
// whole composed text and its cursor, end; a commit is the end followed by the text as
// characters; the keys the input method takes while composing reach no window; a program can
// turn the input method off and drop a composition.

#include <gtest/gtest.h>

#include "platform/WinApi.h"
#include "support/FormFixture.h"

namespace {

bool IsInputMessage(UINT Msg) {
  switch (Msg) {
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case CN_KEYDOWN:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return true;
    default: return false;
  }
}

// The input messages a new shown form receives while Input is delivered; an update reads
// "WM_IME_COMPOSITION <text as UTF-8> <cursor>".
std::vector<std::string> InputOf(const std::function<void()>& Input) {
  ShownForm Form;
  std::vector<std::string> Seen;
  const TWndMethod Previous = Form->WindowProc;
  Form->WindowProc = [&](TMessage& M) {
    if (IsInputMessage(M.Msg)) {
      std::string Name = MessageName(M.Msg);
      if (M.Msg == WM_IME_COMPOSITION) {
        const TWMImeComposition C(M);
        Name += ' ' + StringToUtf8(C.Text()) + ' ' + std::to_string(C.Cursor());
      } else if (M.Msg != WM_IME_STARTCOMPOSITION && M.Msg != WM_IME_ENDCOMPOSITION) {
        Name += ' ' + std::to_string(LoWord(M.WParam));
      }
      Seen.push_back(Name);
    }
    Previous(M);
  };
  Input();
  Headless::RunUntilIdle();
  Form->WindowProc = Previous;
  return Seen;
}

struct CompositionCase {
  const char* Name;
  std::function<void()> Input;
  std::vector<std::string> Expected;
};

TEST(Composition, MessagesArriveInOrderWithTheKeys) {
  const CompositionCase Cases[] = {
      {"commit",
       [] {
         Headless::Compose(u"n");
         Headless::Compose(u"ni", 1);
         Headless::CommitComposition(u"你");
       },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION n 1", "WM_IME_COMPOSITION ni 1",
        "WM_IME_ENDCOMPOSITION", "WM_CHAR 20320"}},
      {"cancel",
       [] {
         Headless::Compose(u"ni");
         Headless::CancelComposition();
       },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION ni 2", "WM_IME_ENDCOMPOSITION"}},
      {"a cursor beyond the text is at its end",
       [] { Headless::Compose(u"ab", 7); },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION ab 2"}},
      {"a long composition arrives whole",
       [] { Headless::Compose(u"zhonghuarenmingongheguowansui", 5); },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION zhonghuarenmingongheguowansui 5"}},
      {"the input method's keys go to it while composing",
       [] {
         Headless::Compose(u"ni");
         for (Word Key : {Word{'A'}, VK_BACK, VK_RETURN, VK_ESCAPE, VK_SPACE, Word{'1'}, VK_LEFT})
           Headless::Tap(Key);
         Headless::CommitComposition(u"你");
         Headless::Tap(VK_BACK);
       },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION ni 2", "WM_IME_ENDCOMPOSITION",
        "WM_CHAR 20320", "CN_KEYDOWN 8", "WM_KEYDOWN 8", "WM_CHAR 8", "WM_KEYUP 8"}},
      {"modifiers and function keys are not the input method's",
       [] {
         Headless::Compose(u"ni");
         Headless::Tap(VK_F1);
       },
       {"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION ni 2", "CN_KEYDOWN 112", "WM_KEYDOWN 112",
        "WM_KEYUP 112"}},
      {"an empty composition while none is under way is nothing",
       [] { Headless::CancelComposition(); },
       {}},
  };
  for (const CompositionCase& Case : Cases) {
    Headless::Use();
    EXPECT_EQ(InputOf(Case.Input), Case.Expected) << Case.Name;
  }
}

TEST(Composition, InputMethodOffComposesNothingAndTypesPlainCharacters) {
  Headless::Use();
  EXPECT_TRUE(Headless::InputMethodOpen());
  const auto Seen = InputOf([] {
    ImmSetOpen(GetFocus(), false);
    Headless::Compose(u"ni");
    Headless::Type(u"a");
  });
  EXPECT_EQ(Seen, std::vector<std::string>{"WM_CHAR 97"});
  EXPECT_FALSE(Headless::InputMethodOpen());
  ImmSetOpen(0, true);
  EXPECT_TRUE(Headless::InputMethodOpen());
}

// A program that drops the composition hears no end of it, the input method forgets the text,
// and the keys type again.
TEST(Composition, DroppedByTheProgram) {
  Headless::Use();
  const auto Seen = InputOf([] {
    Headless::Compose(u"ni");
    Headless::RunUntilIdle();
    ImmCancelComposition(GetFocus());
    Headless::Tap(VK_SPACE);
    Headless::CancelComposition();
  });
  EXPECT_EQ(Seen, (std::vector<std::string>{"WM_IME_STARTCOMPOSITION", "WM_IME_COMPOSITION ni 2",
                                            "CN_KEYDOWN 32", "WM_KEYDOWN 32", "WM_KEYUP 32"}));
  EXPECT_EQ(Headless::InputMethodResets(), 1);
}

// The desktop takes the focus away mid-composition: the input method drops it.
TEST(Composition, EndsWhenTheWindowLosesTheFocus) {
  Headless::Use();
  ShownForm Form;
  Headless::Compose(u"ni");
  Headless::Deactivate(Form.get());
  Headless::Activate(Form.get());
  Headless::RunUntilIdle();
  MessageRecorder Recorder(Form.get(), IsInputMessage);
  Headless::Tap(VK_SPACE);
  Headless::RunUntilIdle();
  EXPECT_EQ(Recorder.Names(),
            (std::vector<std::string>{"CN_KEYDOWN 32", "WM_KEYDOWN 32", "WM_KEYUP 32"}));
  EXPECT_EQ(Headless::InputMethodResets(), 1);
}

}  // namespace
