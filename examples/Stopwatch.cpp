// A stopwatch on Tessaly's windowless controls: one control engine on the form, a Start/Stop
// and a Reset skin button with glyphs drawn in code, an edit box naming what is timed, and a
// timer that shows the elapsed time in a label ten times a second.
//
// Without a display the program paints its window offscreen once, saves it as a PNG in the
// temporary folder, prints where, and exits.

#include <chrono>
#include <cstdio>

#include "library/KySkinButtons.h"
#include "library/KySkinEdit.h"
#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace {

using TClock = std::chrono::steady_clock;

enum class TGlyph { Play, Pause, Stop };

// Draws a 16 x 16 glyph into the button's own picture. Magenta is the key colour: those pixels
// let the button's face show through.
void DrawGlyph(TKySkinButton* Button, TGlyph Glyph) {
  TBitmap* Bitmap = Button->Glphy()->Bitmap();
  Bitmap->SetSize(16, 16);
  Bitmap->SetTransparentColor(clFuchsia);
  TCanvas* C = Bitmap->Canvas();
  C->Brush()->SetColor(clFuchsia);
  C->FillRect({0, 0, 16, 16});
  switch (Glyph) {
    case TGlyph::Play:  // a triangle pointing right, one column at a time
      C->Brush()->SetColor(RGB(30, 150, 60));
      for (int X = 0; X < 10; ++X)
        C->FillRect({3 + X, 2 + X / 2, 4 + X, 14 - X / 2});
      break;
    case TGlyph::Pause:
      C->Brush()->SetColor(RGB(200, 120, 0));
      C->FillRect({3, 2, 7, 14});
      C->FillRect({9, 2, 13, 14});
      break;
    case TGlyph::Stop:
      C->Brush()->SetColor(RGB(190, 40, 40));
      C->FillRect({3, 3, 13, 13});
      break;
  }
  Button->Invalidate();  // a new picture does not repaint the button by itself
}

// "m:ss.t" for an elapsed time.
String FormatElapsed(TClock::duration Elapsed) {
  const auto Tenths = std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed).count() / 100;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%lld:%02lld.%lld", static_cast<long long>(Tenths / 600),
                static_cast<long long>(Tenths / 10 % 60), static_cast<long long>(Tenths % 10));
  return Utf8ToString(Text);
}

class TStopwatchForm : public TForm {
 public:
  explicit TStopwatchForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"Stopwatch");
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    SetClientWidth(260);
    SetClientHeight(140);

    auto* WhatLabel = new TLabel(this);
    WhatLabel->SetParent(this);
    WhatLabel->SetBounds(16, 20, 40, 13);
    WhatLabel->SetCaption(u"Timing:");

    TimeLabel = new TLabel(this);
    TimeLabel->SetParent(this);
    TimeLabel->SetBounds(16, 50, 228, 30);
    TimeLabel->Font()->SetHeight(-24);
    TimeLabel->SetCaption(FormatElapsed({}));

    // The engine hooks the form; every control attached to it lives inside the form's window.
    // The order of attachment is the Tab order.
    Engine = new TKyControlEngine(this);
    Engine->SetTagretControl(this);

    What = new TKyCustomEdit(this);
    What->SetControlEngine(Engine);
    What->SetBounds(64, 16, 180, 21);
    What->SetMaxLength(32);
    What->SetOnChange([this](TObject*) {
      SetCaption(What->Text().empty() ? String(u"Stopwatch") : u"Stopwatch: " + What->Text());
    });

    StartStop = AddButton(u"Start", 16, [this] { ToggleRunning(); });
    DrawGlyph(StartStop, TGlyph::Play);
    Reset = AddButton(u"Reset", 136, [this] { ResetElapsed(); });
    DrawGlyph(Reset, TGlyph::Stop);

    // Ten times a second on the main thread (SyncEvent, the default), so the handler may touch
    // the controls. Off until Start.
    Ticker = new TKyTimer(this);
    Ticker->SetFPS(10);
    Ticker->SetEnabled(false);
    Ticker->SetOnTimer([this](TObject*) { ShowElapsed(); });
  }

 private:
  template <typename F>
  TKySkinButton* AddButton(const String& Caption, int32_t Left, F OnClick) {
    auto* Button = new TKySkinButton(this);
    Button->SetControlEngine(Engine);
    Button->SetBounds(Left, 92, 108, 32);
    Button->SetCaption(Caption);
    Button->SetGlyLayout(Ky_LayLeft);
    // The caption turns blue and bold while the mouse is over the button.
    TFont Hover;
    Hover.Assign(Button->Font());
    Hover.SetColor(RGB(0, 84, 153));
    Hover.SetStyle({fsBold});
    Button->SetActiveFont(&Hover);
    Button->SetOnClick([OnClick](TObject*) { OnClick(); });
    return Button;
  }

  TClock::duration Elapsed() const {
    return Running ? Banked + (TClock::now() - StartedAt) : Banked;
  }

  void ShowElapsed() { TimeLabel->SetCaption(FormatElapsed(Elapsed())); }

  void ToggleRunning() {
    if (Running) {
      Banked = Elapsed();
      Running = false;
    } else {
      StartedAt = TClock::now();
      Running = true;
    }
    Ticker->SetEnabled(Running);
    StartStop->SetCaption(Running ? u"Stop" : u"Start");
    DrawGlyph(StartStop, Running ? TGlyph::Pause : TGlyph::Play);
    ShowElapsed();
  }

  void ResetElapsed() {
    Banked = {};
    StartedAt = TClock::now();
    ShowElapsed();
  }

  TKyControlEngine* Engine;
  TKyCustomEdit* What;
  TKySkinButton* StartStop;
  TKySkinButton* Reset;
  TLabel* TimeLabel;
  TKyTimer* Ticker;
  bool Running = false;
  TClock::time_point StartedAt;
  TClock::duration Banked{};  // the time of earlier runs since the last reset
};

TStopwatchForm* StopwatchForm = nullptr;

}  // namespace

int main() {
  Application->Initialize();
  Application->CreateForm(StopwatchForm);
  Application->Run();
  return 0;
}
