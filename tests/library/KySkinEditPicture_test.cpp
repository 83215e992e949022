// The edit's kept picture of its text area: after every keystroke of a session that scrolls
// (typing and erasing at the end, moving the caret and editing inside a scrolled text, a
// selection, a password box, other colours and faces, a composition, a change of font or
// width), the edit shows exactly the pixels of the reference paint, which draws everything
// straight into the back buffer. Each session runs twice through the real message path, once
// with the picture and once with the reference paint, and the two are compared step by step.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "library/KyEdit.h"
#include "tests/library/EditFixture.h"

namespace {

// A box and ink of other colours than the edit's white and black.
class TColouredEdit : public TKyCustomEdit {
 public:
  using TKyCustomEdit::TKyCustomEdit;

 protected:
  TColor BoxColor() const override { return clYellow; }
  TColor TextColor() const override { return clNavy; }
};

using Step = std::function<void()>;

// Each code unit typed as a key of its own: a surrogate pair arrives in two keystrokes, the
// second completing the character that the first began.
std::vector<Step> TypeEach(const String& Text) {
  std::vector<Step> Steps;
  for (const Char Unit : Text)
    Steps.push_back([Unit] { Headless::Type(String(1, Unit)); });
  return Steps;
}

std::vector<Step> Taps(Word Key, int Count) {
  return std::vector<Step>(static_cast<size_t>(Count), [Key] { Headless::Tap(Key); });
}

// Key with Shift held: the caret end moves, the anchor stays.
std::vector<Step> ShiftTaps(Word Key, int Count) {
  return std::vector<Step>(static_cast<size_t>(Count),
                           [Key] { Headless::Chord({VK_LSHIFT}, Key); });
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> Parts) {
  std::vector<Step> All;
  for (const auto& Part : Parts)
    All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

// Latin with accents, a decomposed accent, Chinese, a pair outside the basic plane, Hebrew and
// Arabic (each cell drawn on its own, left to right), and characters of several widths.
const String kMixed = u"Hello, w\u00f6rld e\u0301 \u4e2d\u6587 " + String(u"\U00020BB7") +
                      u" \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 iWm.|";

struct Session {
  const char* Name;
  std::function<TKyCustomEdit*(TComponent*)> Make;
  std::function<void(TKyCustomEdit*)> Prepare;  // after the edit became active
  std::vector<Step> Steps;
};

class EditPictureTest : public EditTest {
 protected:
  // Caret blinks: each repaints only the caret's strip.
  std::vector<Step> Blinks(int Count) {
    return std::vector<Step>(static_cast<size_t>(Count), [this] { Fake.Advance(400); });
  }

  struct Shown {
    int32_t Width;
    std::vector<TColor> Pixels;
  };
  // The edit's pixels after each step of the session, painted with or without the picture.
  std::vector<Shown> Record(const Session& S, bool Shortcuts) {
    delete Form;
    Form = nullptr;
    KyTimerFinalization();
    EditTest::Run();
    MakeEdit = S.Make;
    Build();
    Edit->SetPaintShortcuts(Shortcuts);
    Activate();
    if (S.Prepare) S.Prepare(Edit);
    EditTest::Run();
    std::vector<Shown> Pictures;
    for (const Step& Do : S.Steps) {
      Do();
      EditTest::Run();
      Pictures.push_back({Edit->Width(), Picture()});
    }
    return Pictures;
  }
};

TEST_F(EditPictureTest, EveryKeystrokeShowsThePixelsOfTheReferencePaint) {
  const auto Plain = [](TComponent* Owner) { return new TKyCustomEdit(Owner); };
  const auto Desktop = [](TComponent* Owner) { return new TKyEdit(Owner); };
  const String Long = kMixed + kMixed + kMixed;
  const auto Written = [Long](TKyCustomEdit* E) {
    E->SetText(Long);
    E->SetSelStart(static_cast<int32_t>(Long.size()));
  };
  const Session Sessions[] = {
      {"typing and erasing at the end", Plain, nullptr,
       Join({TypeEach(Long), Taps(VK_BACK, static_cast<int>(Long.size()) + 2)})},
      {"password box", Plain, [](TKyCustomEdit* E) { E->SetPassWordChar(u'*'); },
       Join({TypeEach(Long.substr(0, 40)), Taps(VK_BACK, 41)})},
      {"moving the caret and editing inside a scrolled text, blinking, clicking", Plain, Written,
       Join({Taps(VK_LEFT, 12),
             TypeEach(u"ab\u4e2d"),
             Blinks(3),
             Taps(VK_BACK, 2),
             Taps(VK_DELETE, 3),
             Taps(VK_RIGHT, 20),
             {[] { Headless::Tap(VK_HOME); }},
             Blinks(2),
             Taps(VK_RIGHT, 30),
             {[this] { Headless::Click(Form, At(60)); }, [this] { Headless::Click(Form, At(9)); }},
             Blinks(1),
             {[] { Headless::Tap(VK_END); }},
             TypeEach(u"xy")})},
      // Selected towards the end, the band lies left of the caret, in view.
      {"a selection, shown and hidden with the focus", Plain, Written,
       Join({Taps(VK_LEFT, 6),
             ShiftTaps(VK_RIGHT, 3),
             TypeEach(u"z"),
             ShiftTaps(VK_LEFT, 2),
             ShiftTaps(VK_RIGHT, 4),
             {[this] { Headless::Deactivate(Form); }, [this] { Headless::Activate(Form); }},
             ShiftTaps(VK_HOME, 1),
             ShiftTaps(VK_END, 1),
             Taps(VK_LEFT, 1),
             ShiftTaps(VK_RIGHT, 2),
             Taps(VK_BACK, 1),
             TypeEach(u"end")})},
      {"another box and ink colour, a slanted face whose glyphs overhang",
       [](TComponent* Owner) { return new TColouredEdit(Owner); },
       [](TKyCustomEdit* E) { E->Font()->SetStyle(TFontStyles{fsItalic}); },
       Join({TypeEach(Long.substr(0, 60)), Taps(VK_BACK, 20), Taps(VK_LEFT, 5), TypeEach(u"fj")})},
      {"an underlined, larger face", Plain,
       [](TKyCustomEdit* E) {
         E->Font()->SetStyle(TFontStyles{fsUnderline});
         E->Font()->SetHeight(-15);
       },
       Join({TypeEach(Long.substr(0, 50)), Taps(VK_BACK, 10)})},
      {"a read-only box on the button face", Desktop,
       [Written](TKyCustomEdit* E) {
         Written(E);
         static_cast<TKyEdit*>(E)->SetReadOnly(true);
       },
       Join({Taps(VK_LEFT, 15),
             TypeEach(u"no"),
             {[this] { static_cast<TKyEdit*>(Edit)->SetReadOnly(false); }},
             TypeEach(u"ok"),
             {[this] { static_cast<TKyEdit*>(Edit)->SetReadOnly(true); }},
             Taps(VK_RIGHT, 15),
             Taps(VK_BACK, 3)})},
      {"a composition at the end of a scrolled text", Desktop, Written,
       Join({{[] { Headless::Compose(u"\u4e2d"); }, [] { Headless::Compose(u"\u4e2d\u6587"); },
              [] { Headless::CommitComposition(u"\u4e2d\u6587"); }},
             TypeEach(u"ok"),
             Taps(VK_BACK, 3)})},
      {"the font, its colour and the width changed while scrolled", Plain, Written,
       Join({TypeEach(u"ab"),
             {[this] { Edit->Font()->SetHeight(-13); }},
             TypeEach(u"cd"),
             {[this] { Edit->Font()->SetColor(clMaroon); }},
             TypeEach(u"gh"),
             {[this] { Edit->SetWidth(150); }},
             TypeEach(u"ef"),
             Taps(VK_BACK, 3)})},
  };
  for (const Session& S : Sessions) {
    SCOPED_TRACE(S.Name);
    const auto Kept = Record(S, true);
    const auto Reference = Record(S, false);
    ASSERT_EQ(Kept.size(), Reference.size());
    for (size_t I = 0; I < Kept.size(); ++I) {
      const auto Width = static_cast<size_t>(Kept[I].Width);
      ASSERT_EQ(Kept[I].Pixels.size(), Reference[I].Pixels.size()) << "step " << I;
      for (size_t P = 0; P < Kept[I].Pixels.size(); ++P)
        ASSERT_EQ(Kept[I].Pixels[P], Reference[I].Pixels[P])
            << "step " << I << ", pixel " << P % Width << "," << P / Width;
    }
  }
}

}  // namespace
