// Costs of the control engine: one key message from the host's procedure to the active
// control's KeyDown, hit testing and one Tab step among 10,000 controls.

#include <benchmark/benchmark.h>

#include "library/KySkinEngine.h"
#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"

namespace {

class CountingControl : public TKySkinControl {
 public:
  using TKySkinControl::TKySkinControl;
  int64_t KeyDowns = 0;

 protected:
  void KeyDown(Word& Key, TShiftState) override {
    ++KeyDowns;
    Key = 0;  // consumed: the message ends at the control
  }
};

struct Host {
  explicit Host(int Controls) {
    Headless::Use();
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 228, 128);
    Engine = new TKyControlEngine(Form);
    Engine->SetTagretControl(Form);
    for (int I = 0; I < Controls; ++I) {
      auto* Control = new CountingControl(Form);
      Control->SetControlEngine(Engine);
      Control->SetBounds(I % 200, I % 100, 20, 20);
      Last = Control;
    }
    Form->Show();
    Headless::RunUntilIdle();
  }
  ~Host() { delete Form; }
  void Activate(CountingControl* Control) {
    Headless::Click(Form, {Control->Left() + 1, Control->Top() + 1});
    Headless::RunUntilIdle();
  }
  TForm* Form;
  TKyControlEngine* Engine;
  CountingControl* Last = nullptr;
};

void BM_KeyMessageToActiveControl(benchmark::State& State) {
  Host H(1);
  H.Activate(H.Last);
  for (auto _ : State) {
    TMessage Message{WM_KEYDOWN, 'A', 1, 0};
    H.Form->WindowProc(Message);
  }
  if (H.Last->KeyDowns == 0) State.SkipWithError("the key did not reach the control");
}
BENCHMARK(BM_KeyMessageToActiveControl);

void BM_FindControlAtPoint10000(benchmark::State& State) {
  Host H(10000);
  // A point that only the back-most control covers: the whole list is searched.
  H.Engine->Controls()[0]->SetBounds(300, 300, 5, 5);
  H.Form->SetBounds(0, 0, 400, 400);
  for (auto _ : State)
    benchmark::DoNotOptimize(H.Engine->FindControlAtPoint({301, 301}));
}
BENCHMARK(BM_FindControlAtPoint10000);

void BM_TabStep10000(benchmark::State& State) {
  Host H(10000);
  H.Activate(H.Last);
  for (auto _ : State) {
    TMessage Message{CM_DIALOGKEY, VK_TAB, 0, 0};
    H.Form->WindowProc(Message);
  }
}
BENCHMARK(BM_TabStep10000);

}  // namespace
