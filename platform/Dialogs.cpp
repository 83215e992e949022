#include "platform/Dialogs.h"

#include <algorithm>

#include "platform/Clipbrd.h"
#include "platform/Gdi.h"
#include "platform/StdCtrls.h"

namespace {
constexpr int32_t kMargin = 16;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kMinimumWidth = 160;
}  // namespace

TMessageForm::TMessageForm(TComponent* AOwner, const String& Text) : TForm(AOwner), FText(Text) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(Application->Title());
  SetKeyPreview(true);

  FLabel = new TLabel(this);
  FLabel->SetParent(this);
  // A '&' in a message is text, not an accelerator.
  String Shown;
  for (Char C : Text) {
    Shown.push_back(C);
    if (C == u'&') Shown.push_back(u'&');
  }
  FLabel->SetCaption(Shown);
  FLabel->SetWordWrap(true);
  FLabel->SetEllipsisPosition(epEndEllipsis);

  // The box stays well inside the screen whatever the text: at most half the screen wide and
  // three quarters high. Longer lines wrap; lines beyond the height are cut, the last one shown
  // ending with an ellipsis. A text that fits keeps its own size.
  const int32_t Chrome = kMargin + kMargin + kButtonHeight + kMargin / 2 + 4;
  const int32_t MaxTextWidth = std::max(kMinimumWidth, Screen->Width() / 2) - 2 * kMargin;
  TBitmap Measure;
  Measure.SetSize(1, 1);
  Measure.Canvas()->Font()->Assign(Font());
  const int32_t LineHeight = std::max(1, Measure.Canvas()->TextHeight(u"Yy"));
  const int32_t MaxTextHeight =
      std::max(LineHeight, (Screen->Height() * 3 / 4 - Chrome) / LineHeight * LineHeight);
  TRect TextArea{0, 0, MaxTextWidth, 0};
  DrawTextW(Measure.Canvas()->Handle(), Shown.c_str(), -1, TextArea,
            DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  const int32_t TextHeight = std::min(TextArea.Height(), MaxTextHeight);
  const int32_t ClientW =
      std::max({TextArea.Width() + 2 * kMargin, kButtonWidth + 2 * kMargin, kMinimumWidth});
  FLabel->SetBounds(kMargin, kMargin, TextArea.Width(), TextHeight);

  FButton = new TButton(this);
  FButton->SetParent(this);
  FButton->SetCaption(u"OK");
  const int32_t ButtonTop = kMargin + TextHeight + kMargin;
  FButton->SetBounds((ClientW - kButtonWidth) / 2, ButtonTop, kButtonWidth, kButtonHeight);
  FButton->SetOnClick([this](TObject*) { SetModalResult(mrOk); });
  SetBounds(0, 0, ClientW, ButtonTop + kButtonHeight + kMargin / 2 + 4);
}

// Enter and Escape close the box on the press. Space works the OK button as on the desktop:
// the press pushes it down and the release closes the box, so that the release is the box's
// and never reaches the form behind it once the box is gone.
void TMessageForm::KeyDown(Word& Key, TShiftState Shift) {
  switch (Key) {
    case VK_RETURN: SetModalResult(mrOk); break;
    case VK_SPACE: FButton->SetDown(true); break;
    case VK_ESCAPE: SetModalResult(mrCancel); break;
    case 'C':
      if (Shift.Contains(ssCtrl)) Clipboard()->SetAsText(FText);
      break;
    default: break;
  }
  TForm::KeyDown(Key, Shift);
}

void TMessageForm::KeyUp(Word& Key, TShiftState Shift) {
  // A release without a press on the box (Space held down when it opened) does nothing.
  if (Key == VK_SPACE && FButton->Down()) {
    FButton->SetDown(false);
    SetModalResult(mrOk);
  }
  TForm::KeyUp(Key, Shift);
}

void ShowMessage(const String& Text) {
  TMessageForm Box(Application, Text);
  Box.ShowModal();
}
