// A form file with many components, read into a form and then freed with it: the reader, the
// owner's and the parent's lists and the table of bound events must each stay linear in the
// number of components. Run at 10,000 and 100,000 labels; the report gives the time of each and
// the complexity fit, whose ratio (100,000 over 10,000) is about 10 when both stay linear.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Streaming.h"

namespace {

class TManyForm : public TForm {
 public:
  using TForm::TForm;
  void LabelClick(TObject*) {}
};

const bool ManyFormRegistered = RegisterStreamedClass(
    typeid(TManyForm),
    {"TManyForm",
     "TForm",
     Published::Constructor<TManyForm>(),
     {},
     {Published::Method<TManyForm, TNotifyEvent>("LabelClick", &TManyForm::LabelClick)},
     {}});

// Labels in a grid, every tenth with a click handler bound by name.
std::string ManyLabels(int64_t Count) {
  std::string Text = R"({ "name": "Form1", "class": "TManyForm",
  "properties": { "Caption": "Many", "ClientWidth": 640, "ClientHeight": 480 },
  "children": [
)";
  for (int64_t I = 0; I < Count; ++I) {
    Text += R"(    { "name": "Label)" + std::to_string(I) +
            R"(", "class": "TLabel", "properties": { "Left": )" + std::to_string(I % 600) +
            R"(, "Top": )" + std::to_string(I % 460) + R"(, "Caption": "L)" + std::to_string(I) +
            "\"";
    if (I % 10 == 0) Text += R"(, "OnClick": "LabelClick")";
    Text += I + 1 < Count ? " } },\n" : " } }\n";
  }
  Text += "  ] }\n";
  return Text;
}

void BM_ReadAndFreeManyComponents(benchmark::State& State) {
  if (!ManyFormRegistered) State.SkipWithError("the form class did not register");
  const std::string Text = ManyLabels(State.range(0));
  for (auto _ : State) {
    auto* Form = new TManyForm(nullptr);
    ReadComponentFile(Form, Text, "many.json");
    if (Form->ComponentCount() != State.range(0)) State.SkipWithError("components are missing");
    delete Form;
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_ReadAndFreeManyComponents)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
