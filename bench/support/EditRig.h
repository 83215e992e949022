#pragma once
// The skin edit as the offscreen benchmarks set it up: a shown 240 x 60 form with a control
// engine and a focused 180 x 21 edit holding Length characters of ordinary prose, the caret at
// the end and everything painted.

#include <memory>

#include "library/KySkinEdit.h"
#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

class TEditRig {
 public:
  TEditRig(int32_t Length, bool Shortcuts) : FForm(std::make_unique<TForm>(nullptr)) {
    FForm->SetBounds(0, 0, 240, 60);
    auto* Engine = new TKyControlEngine(FForm.get());
    Engine->SetTagretControl(FForm.get());
    Edit = new TKyCustomEdit(FForm.get());
    Edit->SetControlEngine(Engine);
    Edit->SetBounds(20, 20, 180, 21);
    Edit->SetPaintShortcuts(Shortcuts);
    const String Prose = u"The quick brown fox jumps over the lazy dog. ";
    String Text;
    while (static_cast<int32_t>(Text.size()) < Length)
      Text += Prose;
    Text.resize(static_cast<size_t>(Length));
    Edit->SetText(Text);
    FForm->Show();
    Headless::RunUntilIdle();
    Headless::Click(FForm.get(), {25, 30});
    Headless::RunUntilIdle();
    Edit->SetSelStart(Length);
    Edit->Invalidate();
    Headless::RunUntilIdle();
  }
  TKyCustomEdit* Edit;

 private:
  std::unique_ptr<TForm> FForm;
};
