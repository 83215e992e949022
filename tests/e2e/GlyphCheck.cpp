// Reports, for each label of the demo's form, how many characters of its caption the label's
// font (with fontconfig's fallbacks) has no glyph for. The end-to-end script requires 0 for
// every label: a missing glyph shows as an empty box on screen.
//
// Output, one line per label: "<name> unknown_glyphs <count>".

#include <cstdio>

#include "demo/Unit1.h"
#include "platform/Gdi.h"
#include "platform/backends/headless/Headless.h"

int main() {
  // The form is built offscreen: only its fonts and captions are asked for.
  Headless::Use();
  Application->Initialize();
  Application->CreateForm(Form1);
  int Labels = 0;
  for (int32_t I = 0; I < Form1->ControlCount(); ++I) {
    auto* Label = dynamic_cast<TLabel*>(Form1->Controls(I));
    if (Label == nullptr) continue;
    ++Labels;
    std::printf("%s unknown_glyphs %d\n", StringToUtf8(Label->Name()).c_str(),
                CountUnknownGlyphs(Label->Font(), Label->Caption()));
  }
  if (Labels == 0) {
    std::fprintf(stderr, "GlyphCheck: the demo's form has no labels\n");
    return 1;
  }
  return 0;
}
