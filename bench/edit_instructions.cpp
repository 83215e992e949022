// The edit's hot paths for an instruction count under callgrind (bench/edit_instructions.sh),
// which counts, unlike a clock, the same on a busy machine as on a quiet one. One operation runs
// Reps times after a warm-up, each time inside the function that the script tells callgrind to
// count, on the offscreen window system through the real message path:
//
//   edit_instructions keystroke N REPS   'x' typed at the end of N characters, and the repaint;
//                                        a Backspace outside the count restores the length
//   edit_instructions blink N REPS       one tick of the caret timer and the strip's repaint
//   edit_instructions repaint N REPS     the whole edit invalidated and repainted: the edit
//                                        copies its kept picture of the text
//   edit_instructions redraw N REPS      the same after the text colour changed (outside the
//                                        count), so that every visible character is drawn
//
// The multimedia timer is a fake that never ticks, so that no blink lands inside a count.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/support/EditRig.h"
#include "platform/testing/MultimediaTimerFake.h"

namespace {

TFakeMultimediaTimer Clock;
constexpr int kWarmUp = 10;

void Keystroke() {
  Headless::Type(u"x");
  Headless::RunUntilIdle();
}

void Blink(const TNotifyEvent& Tick) {
  Tick(nullptr);
  Headless::RunUntilIdle();
}

void Repaint(TKyCustomEdit* Edit) {
  Edit->Invalidate();
  Headless::RunUntilIdle();
}

// The functions callgrind counts, kept out of line; the warm-up calls the operations directly.
// The two of the same body are also kept apart (noipa): merged, one of them had no name left.
__attribute__((noinline)) void CountedKeystroke() {
  Keystroke();
}

__attribute__((noinline)) void CountedBlink(const TNotifyEvent& Tick) {
  Blink(Tick);
}

__attribute__((noinline, noipa)) void CountedRepaint(TKyCustomEdit* Edit) {
  Repaint(Edit);
}

__attribute__((noinline, noipa)) void CountedRedraw(TKyCustomEdit* Edit) {
  Repaint(Edit);
}

// Another text colour each time: the kept picture no longer shows the text as it must look.
void SwitchTextColour(TKyCustomEdit* Edit) {
  Edit->Font()->SetColor(Edit->Font()->Color() == clNavy ? clBlack : clNavy);
}

int Usage() {
  std::fprintf(stderr, "usage: edit_instructions keystroke|blink|repaint|redraw N REPS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const char* What = argv[1];
  const long Length = std::strtol(argv[2], nullptr, 10);
  const long Reps = std::strtol(argv[3], nullptr, 10);
  if (Length < 0 || Length > 10'000'000 || Reps < 1 || Reps > 1'000'000) return Usage();
  Headless::Use();
  SetMultimediaTimer(&Clock);
  Application->Initialize();
  {
    TEditRig Rig(static_cast<int32_t>(Length), true);
    const TNotifyEvent Tick = Rig.Edit->CaretTimer()->OnTimer();
    for (long I = 0; I < kWarmUp + Reps; ++I) {
      const bool Counted = I >= kWarmUp;
      if (std::strcmp(What, "keystroke") == 0) {
        Counted ? CountedKeystroke() : Keystroke();
        Headless::Tap(VK_BACK);
        Headless::RunUntilIdle();
      } else if (std::strcmp(What, "blink") == 0) {
        Counted ? CountedBlink(Tick) : Blink(Tick);
      } else if (std::strcmp(What, "repaint") == 0) {
        Counted ? CountedRepaint(Rig.Edit) : Repaint(Rig.Edit);
      } else if (std::strcmp(What, "redraw") == 0) {
        SwitchTextColour(Rig.Edit);
        Counted ? CountedRedraw(Rig.Edit) : Repaint(Rig.Edit);
      } else {
        return Usage();
      }
    }
  }
  SetMultimediaTimer(nullptr);
  return 0;
}
