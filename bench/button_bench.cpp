// One PaintSkin of a 75 x 25 skin button: caption only, with a bitmap glyph, and disabled.

#include <benchmark/benchmark.h>

#include "library/KySkinButtons.h"
#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

namespace {

enum class Look { CaptionOnly, BitmapGlyph, Disabled };

// All set-up happens once per run, before the loop, so the timing covers only the paint message.
// The form is never shown.
void BM_PaintSkin(benchmark::State& State, Look Kind) {
  Headless::Use();
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 228, 128);
  auto* Engine = new TKyControlEngine(&Form);
  Engine->SetTagretControl(&Form);
  auto* Button = new TKySkinButton(&Form);
  Button->SetControlEngine(Engine);
  Button->SetBounds(24, 80, 75, 25);
  Button->SetCaption(u"确定");
  TPicture Glyph;
  if (Kind == Look::BitmapGlyph) {
    Glyph.Bitmap()->SetSize(16, 16);
    Glyph.Bitmap()->Canvas()->Brush()->SetColor(clFuchsia);
    Glyph.Bitmap()->Canvas()->FillRect({0, 0, 16, 16});
    Glyph.Bitmap()->Canvas()->Brush()->SetColor(clGreen);
    // The 10 x 10 green square leaves a 3-pixel fuchsia border on each side of the 16 x 16 bitmap.
    Glyph.Bitmap()->Canvas()->FillRect({3, 3, 13, 13});
    Button->SetGlphy(&Glyph);
    Button->SetGlyLayout(Ky_LayLeft);
  }
  // No glyph is set in this case, so it differs from CaptionOnly in the enabled state alone.
  if (Kind == Look::Disabled) Button->SetEnabled(false);
  TBitmap Target;
  Target.SetSize(75, 25);
  // Fetched once, outside the timed loop; passed as WM_PAINT's WPARAM, it directs the painting
  // into the button-sized bitmap.
  const HDC DC = Target.Canvas()->Handle();
  for (auto _ : State)
    Button->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  // Glyph is declared after Form and so destroyed before it; the button lets go of it while it
  // still exists.
  Button->SetGlphy(nullptr);
}
BENCHMARK_CAPTURE(BM_PaintSkin, CaptionOnly, Look::CaptionOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintSkin, BitmapGlyph, Look::BitmapGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintSkin, Disabled, Look::Disabled)->Unit(benchmark::kMicrosecond);

}  // namespace
