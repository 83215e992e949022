// Loads each form file named on the command line into a plain TForm, as a program would, and
// exits non-zero at the first that fails: the guide's form-file fragments must be files that
// load, with every class and property they name.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "library/KyEdit.h"
#include "library/KySkinButtons.h"
#include "library/KySkinEngine.h"
#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/Streaming.h"
#include "platform/backends/headless/Headless.h"

int main(int argc, char** argv) {
  Headless::Use();
  Application->Initialize();
  int Failures = 0;
  for (int I = 1; I < argc; ++I) {
    std::ifstream File(argv[I]);
    std::stringstream Text;
    Text << File.rdbuf();
    auto* Form = new TForm(nullptr);
    try {
      ReadComponentFile(Form, Text.str(), argv[I]);
      std::printf("%s: loaded\n", argv[I]);
    } catch (const Exception& E) {
      std::fprintf(stderr, "%s\n", StringToUtf8(E.Message()).c_str());
      ++Failures;
    }
    delete Form;
  }
  RunUnitFinalizations();
  return Failures == 0 ? 0 : 1;
}
