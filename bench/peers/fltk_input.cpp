// One keystroke at the end of a long line in FLTK 1.3's single-line input (Fl_Input), for
// bench/edit_peers.sh. Built by that script only; never part of the project's build.
//
//   fltk_input N REPS     prints "keystroke_median_us <value>"
//   fltk_input --window N  sets up the same window and runs Fl::run() until it is ended, for
//                          bench/keystroke_cpu.sh, which types into it from outside through
//                          the X server
//
// The window: a plain Fl_Window of 200 x 61 (FLTK's default, single-buffered: its cheapest way
// to the screen) holding one Fl_Input of 120 x 21 at (40, 20) in FLTK's default font and size.
// The input holds N characters (bench/support/KeystrokeBench.h: the text, the spacing, the
// warm-up and the median), has the focus, and its caret is at the end.
//
// One measured keystroke is what FLTK does for a key pressed in its window, from the point
// where its X event handler has translated the X KeyPress: Fl::e_keysym, Fl::e_text and
// Fl::e_length are set as that handler sets them and the event goes in through
// Fl::handle(FL_KEYBOARD, window), which hands it to the focused widget (Fl_Input inserts the
// character and damages itself); then the release (FL_KEYUP) the same way; then Fl::flush(),
// which is what Fl::wait() does before it sleeps: it redraws the damaged widgets; then XSync,
// so that the time ends when the X server has executed the drawing.

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/KeystrokeBench.h"

namespace {

// Delivers one key press and its release as FLTK's X event handler does after translation.
void SendKey(Fl_Window& Window, int KeySym, const char* Text) {
  static char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%s", Text);
  Fl::e_keysym = KeySym;
  Fl::e_state = 0;
  Fl::e_text = Buffer;
  Fl::e_length = static_cast<int>(std::strlen(Buffer));
  Fl::handle(FL_KEYBOARD, &Window);
  Fl::handle(FL_KEYUP, &Window);
}

// Redraws what the key damaged and waits until the X server has drawn it.
void PaintAndSync() {
  Fl::flush();
  XSync(fl_display, False);
}

}  // namespace

int main(int argc, char** argv) {
  keystroke_bench::Arguments Args;
  const bool WindowOnly = keystroke_bench::ParseWindowArguments(argc, argv, Args);
  if (!WindowOnly && !keystroke_bench::ParseArguments(argc, argv, 1, Args)) {
    std::fprintf(stderr, "usage: %s N REPS\n       %s --window N\n", argv[0], argv[0]);
    return 2;
  }
  const std::string Text = keystroke_bench::MakeText(Args.Characters);

  Fl_Window Window(200, 61, "fltk_input");
  Fl_Input Input(40, 20, 120, 21);
  // FLTK's input holds 32767 bytes unless told otherwise.
  Input.maximum_size(Args.Characters + 64);
  Window.end();
  Input.value(Text.c_str(), Args.Characters);
  Window.show();
  // Mapped and drawn once before anything is measured.
  while (!Window.shown() || !Window.visible())
    Fl::wait();
  Fl::focus(&Input);
  Input.position(Input.size(), Input.size());
  Fl::check();
  PaintAndSync();
  if (Input.size() != Args.Characters) {
    std::fprintf(stderr, "fltk_input: the input holds %d characters, not %d\n", Input.size(),
                 Args.Characters);
    return 1;
  }
  if (WindowOnly) return Fl::run();

  const char Typed[2] = {keystroke_bench::kTyped, '\0'};
  bool Failed = false;
  const double Median = keystroke_bench::Run(
      Args,
      [&] {
        SendKey(Window, keystroke_bench::kTyped, Typed);
        PaintAndSync();
      },
      [&] {
        if (Input.size() != Args.Characters + 1 ||
            Input.value()[Args.Characters] != keystroke_bench::kTyped)
          Failed = true;
        SendKey(Window, FL_BackSpace, "\b");
        PaintAndSync();
      },
      [] { Fl::check(); });
  if (Failed || Input.size() != Args.Characters) {
    std::fprintf(stderr, "fltk_input: the keystroke did not insert '%c' at the end\n",
                 keystroke_bench::kTyped);
    return 1;
  }
  keystroke_bench::PrintMedian(Median);
  return 0;
}
