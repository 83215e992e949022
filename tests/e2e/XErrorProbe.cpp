// A program on the platform that makes an X protocol error on SDL's own connection once its
// form is shown, for the end-to-end tests: with Xlib's default handler the error ends the
// program with status 1; the platform's handler reports it on standard error and the program
// goes on, to end with status 0 when its window is closed. Prints "error made" after the
// failed request has come back, and "still here" on the next message the loop delivers.

#include <cstdio>

#include "platform/Forms.h"
#include "platform/WinApi.h"
#include "tests/e2e/SdlBadRequest.h"

namespace {

constexpr UINT kMakeError = WM_USER + 1;
constexpr UINT kStillHere = WM_USER + 2;

void Report(const char* Line) {
  std::puts(Line);
  std::fflush(stdout);
}

class TXErrorProbe : public TForm {
 public:
  explicit TXErrorProbe(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetCaption(u"X Error Probe");
    SetBounds(40, 40, 160, 60);
  }

  void Dispatch(TMessage& Message) override {
    if (Message.Msg == kMakeError) {
      if (!MakeBadRequestOnSdlConnection()) {
        Report("no X display");
        return;
      }
      Report("error made");
      PostMessageW(Handle(), kStillHere, 0, 0);
      return;
    }
    if (Message.Msg == kStillHere) {
      Report("still here");
      return;
    }
    TForm::Dispatch(Message);
  }
};

TXErrorProbe* Probe = nullptr;

}  // namespace

int main() {
  Application->Initialize();
  Application->CreateForm(Probe);
  PostMessageW(Probe->Handle(), kMakeError, 0, 0);
  Application->Run();
  return 0;
}
