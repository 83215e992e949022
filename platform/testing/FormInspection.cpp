/*
 * Reads the offscreen desktop for tests. FindForm walks the list that OpenForms builds, so of two
 * open forms with the same caption it returns the one shown earlier, and null when none matches.
 */
#include "platform/testing/FormInspection.h"

#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/StdCtrls.h"
#include "platform/backends/headless/Headless.h"

namespace Headless {

std::vector<TCustomForm*> OpenForms() {
  std::vector<std::pair<uint64_t, TCustomForm*>> Shown;
  for (int32_t I = 0; I < Screen->FormCount(); ++I) {
    TCustomForm* Form = Screen->Forms(I);
    if (Form->Visible() && Form->HandleAllocated()) Shown.emplace_back(ShowOrder(Form), Form);
  }
  // The stable sort keeps the Screen's order for forms with equal show order.
  std::stable_sort(Shown.begin(), Shown.end(), [](auto& A, auto& B) { return A.first < B.first; });
  std::vector<TCustomForm*> Forms;
  Forms.reserve(Shown.size());
  for (auto& Entry : Shown)
    Forms.push_back(Entry.second);
  return Forms;
}

String FormText(TCustomForm* Form) {
  if (auto* Box = dynamic_cast<TMessageForm*>(Form)) return Box->MessageText();
  String Text;
  for (int32_t I = 0; I < Form->ControlCount(); ++I) {
    if (auto* Label = dynamic_cast<TLabel*>(Form->Controls(I))) {
      // The break depends on the text so far: captions "" and "A" give just "A", without a blank
      // first line.
      if (!Text.empty()) Text += u"\r\n";
      Text += Label->Caption();
    }
  }
  return Text;
}

TCustomForm* FindForm(const String& Caption) {
  for (TCustomForm* Form : OpenForms())
    if (Form->Caption() == Caption) return Form;
  return nullptr;
}

}  // namespace Headless
