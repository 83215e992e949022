#pragma once
// A form with an engine and one skin edit at a known place, on the offscreen window system,
// with a multimedia timer whose clock only the test moves (so the caret blinks only when the
// test says so).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "library/KySkinCommon.h"
#include "library/KySkinEdit.h"
#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/MmSystem.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/MultimediaTimerFake.h"
#include "support/EngineHost.h"
#include "support/FormFixture.h"

class EditTest : public testing::Test {
 public:
  static constexpr int32_t kLeft = 20;
  static constexpr int32_t kTop = 30;

  void SetUp() override {
    Headless::Use();
    FPrevious = SetMultimediaTimer(&Fake);
    Build();
  }
  // A new form with its engine and edit, shown.
  void Build() {
    const EngineHost Host = MakeEngineHost(240, 90);
    Form = Host.Form;
    Engine = Host.Engine;
    Edit = MakeEdit(Form);
    Edit->SetControlEngine(Engine);
    Edit->SetLeft(kLeft);
    Edit->SetTop(kTop);
    Edit->SetOnChange([this](TObject* Sender) {
      EXPECT_EQ(Sender, Edit);
      Changes.push_back({Edit->Text(), Edit->Selection()});
    });
    Form->Show();
    Run();
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    KyTimerFinalization();
    Headless::RunUntilIdle();
    SetMultimediaTimer(FPrevious);
  }

  static void Run() { Headless::RunUntilIdle(); }
  // A point of the form at (X, Y) of the edit.
  static TPoint At(int32_t X, int32_t Y = 10) { return {kLeft + X, kTop + Y}; }
  // Makes the edit active with a click left of its text (caret at 0), so that keys reach it.
  void Activate() {
    Headless::Click(Form, At(1));
    Run();
  }
  // Text written from outside, then the selection from Start (the anchor) to End.
  void Prepare(const String& Text, int32_t Start, int32_t End) {
    Edit->SetText(Text);
    Edit->SetSelStart(Start);
    Edit->SetSelLength(End - Start);
    Changes.clear();
  }
  // The pixel at (X, Y) of the edit, and every pixel of the edit, row by row.
  TColor Pixel(int32_t X, int32_t Y) { return Headless::Pixel(Form, kLeft + X, kTop + Y); }
  std::vector<TColor> Picture() {
    std::vector<TColor> Result;
    for (int32_t Y = 0; Y < Edit->Height(); ++Y)
      for (int32_t X = 0; X < Edit->Width(); ++X)
        Result.push_back(Pixel(X, Y));
    return Result;
  }
  // The widths of the characters before Position in the edit's table.
  int32_t WidthBefore(int32_t Position) {
    const TTextChars Chars = Edit->BuildChars();
    int32_t Total = 0;
    for (int32_t I = 0; I < Position; ++I)
      Total += Chars[static_cast<size_t>(I)].Width;
    return Total;
  }
  // One blink period on the fake clock, then the main thread's loop.
  void Blink() {
    Fake.Advance(400);
    Run();
  }

  struct ChangeSeen {
    String Text;
    TTextSelection Selection;
  };

  // The class under test; fixtures of derived edits replace it before SetUp.
  std::function<TKyCustomEdit*(TComponent*)> MakeEdit = [](TComponent* Owner) {
    return new TKyCustomEdit(Owner);
  };
  TFakeMultimediaTimer Fake{1000};
  TForm* Form = nullptr;
  TKyControlEngine* Engine = nullptr;
  TKyCustomEdit* Edit = nullptr;
  std::vector<ChangeSeen> Changes;

 private:
  TMultimediaTimer* FPrevious = nullptr;
};
