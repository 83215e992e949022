// One keystroke at the end of a long line in the skin edit box, in a real window on the SDL
// backend, for bench/edit_peers.sh, which runs the same keystroke in FLTK's and GTK's
// single-line inputs (bench/peers/) and compares; also one caret blink and one full repaint of
// the same edit, which the script compares with each other.
//
//   EditKeystroke --keystroke-bench N REPS [--reference]   prints "keystroke_median_us <value>"
//   EditKeystroke --blink-bench N REPS [--reference]       prints "blink_median_us <value>"
//   EditKeystroke --repaint-bench N REPS [--reference]     prints "repaint_median_us <value>"
//   EditKeystroke --window N   sets up the same window and runs the message loop until the
//                              program is ended, for bench/keystroke_cpu.sh, which types into
//                              it from outside: each key then takes the whole path from the X
//                              server through SDL and the backend to the edit
//
// --reference has the edit measure every character and draw every cell on each paint (no width
// cache, no clipping), for comparison with its usual paint.
//
// The window: a dialog form of 200 x 61 set up as the demo's host form (Tahoma, -11 pixels,
// double-buffered) with a control engine and one edit of its default size, 120 x 21, at
// (40, 20). The edit holds N characters (bench/support/KeystrokeBench.h: the text, the spacing,
// the warm-up and the median), is the engine's active control in the focused window, and its
// caret is at the end.
//
// One measured keystroke is what the program does for a key pressed in its window, from the
// point where the SDL backend has read SDL's events: the key press, the text it typed and the
// release go in through the platform's input functions as the backend sends them (Input::Key,
// Input::Text, Input::Key), then the message loop runs until it is idle, as after any event:
// the engine routes the key messages to the edit, which inserts the character and invalidates
// itself, and the paint cycle (WindowSystem::PaintAll) paints the invalid region into the back
// buffer and presents it; SDL's X11 presentation ends with XSync, so the time ends when the X
// server has drawn the frame. The peers are measured from the same point to the same end.
//
// One blink is the caret timer's handler (called here rather than by the timer thread, whose
// own ticks are stopped so that they cannot land inside a measurement) and the loop until idle:
// the caret strip is painted and presented. One full repaint is the whole edit invalidated and
// the loop until idle: the host's background under the edit and the edit painted and presented.

#include <SDL2/SDL_scancode.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/KeystrokeBench.h"
#include "library/KySkinEdit.h"
#include "library/KySkinEngine.h"
#include "platform/Forms.h"
#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {

// The host: a dialog form with the demo form's settings, an engine and one edit.
class TKeystrokeForm : public TForm {
 public:
  explicit TKeystrokeForm(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetCaption(u"EditKeystroke");
    SetClientWidth(200);
    SetClientHeight(61);
    SetColor(clBtnFace);
    SetDoubleBuffered(true);
    Font()->SetColor(clWindowText);
    Font()->SetHeight(-11);
    Font()->SetName(u"Tahoma");
    Engine = new TKyControlEngine(this);
    Engine->SetTagretControl(this);
    Edit = new TKyCustomEdit(this);
    Edit->SetLeft(40);
    Edit->SetControlEngine(Engine);
    Edit->SetTop(20);
  }

  TKyControlEngine* Engine;
  TKyCustomEdit* Edit;
};

// One key press, the text it types (none for BackSpace) and the release, as the SDL backend
// hands them to the platform.
void SendKey(Word VirtualKey, SDL_Scancode ScanCode, const String& Typed) {
  Input::Key(VirtualKey, static_cast<uint32_t>(ScanCode), false, true, false);
  if (!Typed.empty()) Input::Text(Typed);
  Input::Key(VirtualKey, static_cast<uint32_t>(ScanCode), false, false, false);
}

enum class TMeasure { Keystroke, Blink, Repaint, Window };

// The mode of argv[1], or false for an unknown one.
bool ParseMode(const char* Option, TMeasure& Mode, const char*& Name) {
  static constexpr struct {
    const char* Option;
    TMeasure Mode;
    const char* Name;
  } kModes[] = {{"--keystroke-bench", TMeasure::Keystroke, "keystroke"},
                {"--blink-bench", TMeasure::Blink, "blink"},
                {"--repaint-bench", TMeasure::Repaint, "repaint"}};
  for (const auto& Row : kModes)
    if (std::strcmp(Option, Row.Option) == 0) {
      Mode = Row.Mode;
      Name = Row.Name;
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  keystroke_bench::Arguments Args;
  TMeasure Mode = TMeasure::Keystroke;
  const char* Name = nullptr;
  const bool Reference = argc == 5 && std::strcmp(argv[4], "--reference") == 0;
  if (keystroke_bench::ParseWindowArguments(argc, argv, Args)) {
    Mode = TMeasure::Window;
  } else if (argc < 2 || !ParseMode(argv[1], Mode, Name) ||
             !keystroke_bench::ParseArguments(Reference ? argc - 1 : argc, argv, 2, Args)) {
    std::fprintf(stderr,
                 "usage: %s --keystroke-bench|--blink-bench|--repaint-bench N REPS [--reference]\n"
                 "       %s --window N\n",
                 argv[0], argv[0]);
    return 2;
  }
  Application->Initialize();
  WindowSystem& System = WindowSystem::Instance();
  if (System.IsFallback()) {
    std::fprintf(
        stderr,
        "EditKeystroke: needs a display; an offscreen keystroke is not the figure wanted\n");
    return 1;
  }
  auto* Form = new TKeystrokeForm(nullptr);
  TKyCustomEdit* Edit = Form->Edit;
  Edit->SetPaintShortcuts(!Reference);
  Edit->SetText(Utf8ToString(keystroke_bench::MakeText(Args.Characters)));
  Form->Show();
  Application->ProcessMessages();  // the window is mapped and its first frame presented
  const HWND Window = Form->Handle();

  // The window system gives the window the focus, and a click makes the edit the engine's
  // active control; then the caret goes to the end.
  Input::WindowFocus(Window, true);
  const TPoint OnEdit{Edit->Left() + 10, Edit->Top() + 10};
  Input::MouseButton(Window, OnEdit, mbLeft, true);
  Input::MouseButton(Window, OnEdit, mbLeft, false);
  Application->ProcessMessages();
  Edit->SetSelStart(Args.Characters);
  Edit->Invalidate();
  Application->ProcessMessages();
  if (!Edit->Focused() || Edit->Text().size() != static_cast<size_t>(Args.Characters)) {
    std::fprintf(stderr, "EditKeystroke: the edit is not focused with %d characters\n",
                 Args.Characters);
    return 1;
  }

  if (Mode == TMeasure::Window) {
    while (!Application->Terminated())
      Application->HandleMessage();
    delete Form;
    return 0;
  }

  const String Typed(1, static_cast<Char>(keystroke_bench::kTyped));
  const auto Settle = [&] { System.ProcessUntilIdle(); };
  bool Failed = false;
  double Median = 0;
  switch (Mode) {
    case TMeasure::Keystroke:
      Median = keystroke_bench::Run(
          Args,
          [&] {
            SendKey('X', SDL_SCANCODE_X, Typed);
            System.ProcessUntilIdle();
          },
          [&] {
            const String& Now = Edit->Text();
            if (Now.size() != static_cast<size_t>(Args.Characters) + 1 || Now.back() != Typed[0] ||
                Edit->SelStart() != Args.Characters + 1)
              Failed = true;
            SendKey(VK_BACK, SDL_SCANCODE_BACKSPACE, String());
            System.ProcessUntilIdle();
          },
          Settle);
      break;
    case TMeasure::Blink: {
      TKyTimer* Caret = Edit->CaretTimer();
      const TNotifyEvent Blink = Caret->OnTimer();
      Caret->SetEnabled(false);
      Median = keystroke_bench::Run(
          Args,
          [&] {
            Blink(Caret);
            System.ProcessUntilIdle();
          },
          [] {}, Settle);
      break;
    }
    case TMeasure::Repaint:
      Edit->CaretTimer()->SetEnabled(false);
      Median = keystroke_bench::Run(
          Args,
          [&] {
            Edit->Invalidate();
            System.ProcessUntilIdle();
          },
          [] {}, Settle);
      break;
    case TMeasure::Window: break;  // ran its loop above
  }
  if (Failed || Edit->Text().size() != static_cast<size_t>(Args.Characters)) {
    std::fprintf(stderr, "EditKeystroke: the keystroke did not insert '%c' at the end\n",
                 keystroke_bench::kTyped);
    return 1;
  }
  keystroke_bench::PrintMedian(Median, Name);

  delete Form;
  return 0;
}
