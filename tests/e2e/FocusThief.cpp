// A second program for the end-to-end tests: a small form titled "Focus Thief" that takes the
// keyboard focus when it opens, so that the demo can be shown to win it back with a click, and
// that reports on standard output, one line each, the input and focus changes that reach it:
//
//   focus gained | focus lost
//   mouse_down <x> <y> <left|right|middle>
//   key_down <virtual key code>
//   char U+<code unit in hex>
//   wm_keydown <virtual key code> scan <scan code>[ repeat]
//   wm_keyup <virtual key code> scan <scan code>
//
// so that the script can check that real X input arrives through the platform's window system.

#include <cstdio>
#include <string>

#include "platform/Forms.h"

namespace {

const char* ButtonName(TMouseButton Button) {
  switch (Button) {
    case mbLeft: return "left";
    case mbRight: return "right";
    default: return "middle";
  }
}

// Writes one line at once: the script reads the lines while the program runs.
void Report(const std::string& Line) {
  std::fputs((Line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class TFocusThief : public TForm {
 public:
  explicit TFocusThief(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetCaption(u"Focus Thief");
    SetBounds(20, 20, 160, 60);
    SetOnMouseDown([](TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
      Report("mouse_down " + std::to_string(X) + " " + std::to_string(Y) + " " +
             ButtonName(Button));
    });
    SetOnKeyDown(
        [](TObject*, Word& Key, TShiftState) { Report("key_down " + std::to_string(Key)); });
    SetOnKeyPress([](TObject*, Char& Key) {
      char Code[8];
      std::snprintf(Code, sizeof Code, "%04X", unsigned{Key});
      Report(std::string("char U+") + Code);
    });
  }

  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_SETFOCUS) Report("focus gained");
    if (Message.Msg == WM_KILLFOCUS) Report("focus lost");
    if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_KEYUP) {
      const auto Data = static_cast<uint32_t>(Message.LParam);
      const bool Down = Message.Msg == WM_KEYDOWN;
      Report(std::string(Down ? "wm_keydown " : "wm_keyup ") + std::to_string(Message.WParam) +
             " scan " + std::to_string((Data >> 16) & 0xFF) +
             (Down && (Data & KF_REPEAT) != 0 ? " repeat" : ""));
    }
    TForm::Dispatch(Message);
  }
};

TFocusThief* FocusThief = nullptr;

}  // namespace

int main() {
  Application->Initialize();
  Application->CreateForm(FocusThief);
  Application->Run();
  return 0;
}
