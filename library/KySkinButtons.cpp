#include "library/KySkinButtons.h"

#include "library/KySkinCommon.h"
#include "platform/Gdi.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"

namespace {

constexpr UINT kCaptionFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER;  // $8025
constexpr int32_t kGap = 2;  // between glyph and caption

}  // namespace

// Halves drop their remainder; every "greater" is strict.
TKyGlyphPlacement KyLayoutGlyph(TRect C, int32_t GW, int32_t GH, int32_t TW, int32_t TH,
                                TKyLayout Layout) {
  TRect R = C;
  TRect T;
  // Glyph, gap and caption together; the gap counts only when the caption has some length.
  auto AlongAxis = [](int32_t Glyph, int32_t Text) {
    return Text > 0 ? Glyph + Text + kGap : Glyph;
  };
  auto CentreVertical = [&] {
    if (RectHeightOf(R) > GH) {
      R.Top = R.Top + (RectHeightOf(R) - GH) / 2;
      R.Bottom = R.Top + GH;
    }
  };
  auto CentreHorizontal = [&] {
    if (RectWidthOf(R) > GW) {
      R.Left = R.Left + (RectWidthOf(R) - GW) / 2;
      R.Right = R.Left + GW;
    }
  };
  switch (Layout) {
    case Ky_LayLeft: {
      const int32_t S = AlongAxis(GW, TW);
      if (RectWidthOf(C) > S) R.Left = C.Left + (RectWidthOf(C) - S) / 2;
      R.Right = R.Left + GW;
      CentreVertical();
      T = {R.Right + kGap, 0, R.Right + kGap + TW, C.Bottom};
      break;
    }
    case Ky_LayRight: {
      const int32_t S = AlongAxis(GW, TW);
      if (RectWidthOf(C) > S) {
        R.Left = C.Left + (RectWidthOf(C) - S) / 2;
        R.Right = R.Left + S - kGap;
      }
      CentreVertical();
      R.Left = R.Right - GW - kGap;
      R.Right = R.Right - kGap;
      const int32_t L = C.Left + kGap > R.Left - TW ? C.Left + kGap : R.Left - TW;
      T = {L, C.Top, R.Left, C.Bottom};
      break;
    }
    case Ky_LayTop: {
      const int32_t S = AlongAxis(GH, TH);
      if (RectHeightOf(C) > S) {
        R.Top = C.Top + (RectHeightOf(C) - S) / 2;
        R.Bottom = R.Top + GH;
      } else if (TH > 0) {
        R.Bottom = C.Bottom - TH - kGap;
      }
      CentreHorizontal();
      T = {C.Left, R.Bottom + kGap, C.Right, R.Bottom + TH + kGap};
      break;
    }
    case Ky_LayBottom: {
      const int32_t S = AlongAxis(GH, TH);
      if (RectHeightOf(C) > S) {
        R.Top = C.Top + (RectHeightOf(C) - S) / 2;
        R.Bottom = R.Top + S;
      } else if (TH > 0) {
        R.Bottom = C.Bottom - TH - kGap;
      }
      CentreHorizontal();
      T = TH > 0 ? TRect{C.Left, R.Top, C.Right, R.Top + TH + kGap}
                 : TRect{C.Left, R.Top, C.Right, R.Top};
      R.Top = T.Bottom;
      break;
    }
  }
  return {R, T};
}

TThemedButton KyButtonFace(bool Enabled, bool Hovered, bool Pressed, bool Focused) {
  if (!Enabled) return tbPushButtonDisabled;
  if (Hovered || Focused) return Pressed ? tbPushButtonPressed : tbPushButtonHot;
  return tbPushButtonNormal;
}

TKySkinButton::TKySkinButton(TComponent* AOwner) : TKySkinControl(AOwner) {
  // The button clicks itself on release; the platform must not click it as well.
  SetControlStyle(ControlStyle() - csClickEvents);
  FActiveFont->Assign(Font());
  FOwnGlphy = std::make_unique<TPicture>();
  FGlphy = FOwnGlphy.get();
}

// The hover font and the constructor's picture are the button's own; a picture handed in
// through SetGlphy belongs to its caller and is never released here.
TKySkinButton::~TKySkinButton() = default;

void TKySkinButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      if (Enabled()) {
        FInButtonArea = Message.Msg == CM_MOUSEENTER;
        Invalidate();
      }
      TKySkinControl::Dispatch(Message);
      break;
    case CM_ENABLEDCHANGED:
      TKySkinControl::Dispatch(Message);
      Invalidate();
      break;
    case CM_TEXTCHANGED:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    default: TKySkinControl::Dispatch(Message); break;
  }
}

// State table of the flags (every change invalidates):
//   mouse enters / leaves, enabled      hover := entered
//   mouse enters / leaves, disabled     nothing
//   press of any button, enabled        pressed := true
//   release of any button               pressed := false; click if it was pressed and the
//                                       cursor is inside (or CheckMousePos is off)
//   space down, enabled                 as a press
//   space up                            as a release with CheckMousePos off
void TKySkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKySkinButton> Self(this);
  TKySkinControl::MouseDown(Button, Shift, X, Y);  // focus handlers and OnMouseDown may delete us
  if (!Self.Alive()) return;
  if (Enabled()) {
    FIsDown = true;
    Invalidate();
  }
}

void TKySkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKySkinButton> Self(this);
  TKySkinControl::MouseUp(Button, Shift, X, Y);  // OnMouseUp may delete us
  if (!Self.Alive()) return;
  const bool WasDown = FIsDown;
  FIsDown = false;
  Invalidate();
  const bool Check = CheckMousePos;
  if (FSpaceRelease) {
    // Restored here rather than by the key handler, which may no longer exist after Click.
    FSpaceRelease = false;
    CheckMousePos = true;
  }
  TPoint Cursor;
  if (Check) {
    GetCursorPos(Cursor);
    Cursor = ScreenToClient(Cursor);
  }
  if (!WasDown) return;
  if (Check && !PtInRect(ClientRect(), Cursor)) return;
  Click();  // last: the handler may delete this button or run a modal loop
}

void TKySkinButton::HandleKeyMessage(TMessage& Message) {
  const Word Key = TWMKey(Message).CharCode();
  switch (Message.Msg) {
    case WM_KEYDOWN:
      if (Key == VK_SPACE) {
        MouseDown(mbLeft, {}, 0, 0);
        return;
      }
      break;
    case WM_KEYUP:
      if (Key == VK_SPACE) {
        CheckMousePos = false;
        FSpaceRelease = true;
        MouseUp(mbLeft, {}, Left(), Top());
        return;  // the click may have deleted the button
      }
      break;
    case CM_DIALOGCHAR: return;  // accelerators and space do not click the button
    default: break;
  }
  TKySkinControl::HandleKeyMessage(Message);
}

void TKySkinButton::PaintSkin() {
  TCanvas* Surface = Canvas();
  const TRect C{0, 0, Width(), Height()};
  if (ThemeServices()->ThemesEnabled())
    ThemeServices()->DrawElement(Surface->Handle(), ThemeServices()->GetElementDetails(FaceState()),
                                 C);

  TRect CaptionRect{2, 3, Width() - 3, Height() - 3};
  TGraphic* Graphic = FGlphy != nullptr ? FGlphy->Graphic() : nullptr;
  if (Graphic != nullptr) {
    Surface->Font()->Assign(FInButtonArea ? FActiveFont.get() : Font());
    const TSize Extent = Surface->TextExtent(Caption());
    const int32_t GW = IntMin(FGlphy->Width(), Width());
    const int32_t GH = IntMin(FGlphy->Height(), Height());
    const TKyGlyphPlacement Place = KyLayoutGlyph(C, GW, GH, Extent.cx, Extent.cy, FGlyLayout);
    DrawGlyph(Graphic, Place.Glyph);
    CaptionRect = Place.Caption;
  }
  if (Caption().empty()) return;

  Surface->Brush()->SetStyle(bsClear);
  Surface->Font()->Assign(Enabled() && FInButtonArea ? FActiveFont.get() : Font());
  const auto Length = static_cast<int32_t>(Caption().size());
  if (!Enabled()) {
    OffsetRect(CaptionRect, 1, 1);
    Surface->Font()->SetColor(clWhite);
    DrawTextW(Surface->Handle(), Caption().c_str(), Length, CaptionRect, kCaptionFormat);
    Surface->Font()->SetColor(clGray);
    OffsetRect(CaptionRect, -1, -1);
  }
  DrawTextW(Surface->Handle(), Caption().c_str(), Length, CaptionRect, kCaptionFormat);
}

// A bitmap is keyed by its transparent colour; on a disabled button it is drawn greyed
// (desaturated and lightened) in the same place. Other graphics draw themselves, scaled.
void TKySkinButton::DrawGlyph(TGraphic* Graphic, const TRect& R) {
  auto* Bitmap = dynamic_cast<TBitmap*>(Graphic);
  if (Bitmap == nullptr) {
    Canvas()->StretchDraw(R, Graphic);
    return;
  }
  const TColor Key = ColorToRGB(Bitmap->TransparentColor());
  if (Enabled()) {
    TransparentCopy(Canvas(), Bitmap->Canvas(), R, Bitmap->Canvas()->ClipRect(), Key);
    return;
  }
  TBitmap Grey;
  Grey.SetSize(Bitmap->Width(), Bitmap->Height());
  for (int32_t Y = 0; Y < Bitmap->Height(); ++Y) {
    for (int32_t X = 0; X < Bitmap->Width(); ++X) {
      const TColor Pixel = Bitmap->Canvas()->Pixel(X, Y);
      TColor Shade = Pixel;
      if (Pixel != Key) {
        const int32_t Luma =
            ((Pixel & 0xFF) * 30 + ((Pixel >> 8) & 0xFF) * 59 + ((Pixel >> 16) & 0xFF) * 11) / 100;
        const int32_t Light = 128 + Luma / 2;
        Shade = RGB(Light, Light, Light);
        if (Shade == Key) Shade = RGB(Light - 1, Light - 1, Light - 1);
      }
      Grey.Canvas()->SetPixel(X, Y, Shade);
    }
  }
  TransparentCopy(Canvas(), Grey.Canvas(), R, Grey.Canvas()->ClipRect(), Key);
}

// The published properties, as form files store them. Caption, Font, OnClick, Enabled and Hint
// are the platform control's, published here.
bool KyRegisterSkinButtonStreaming() {
  static const bool Registered = RegisterStreamedClass(
      typeid(TKySkinButton),
      {"TKySkinButton",
       "TKySkinControl",
       Published::Constructor<TKySkinButton>(),
       {
           Published::Picture<TKySkinButton>("Glphy", &TKySkinButton::Glphy, TStorage::Always),
           Published::Enumeration<TKySkinButton>(
               "GlyLayout", &TKySkinButton::GlyLayout, &TKySkinButton::SetGlyLayout,
               {"Ky_LayLeft", "Ky_LayRight", "Ky_LayTop", "Ky_LayBottom"}, Ky_LayTop),
           Published::Text<TKySkinButton>("Caption", &TKySkinButton::Caption,
                                          &TKySkinButton::SetCaption),
           Published::Font<TKySkinButton>("Font", &TKySkinButton::Font, TStorage::Default)
               .StoredUnless(&TKySkinButton::ParentFont),
           Published::EventOf<TKySkinButton, TNotifyEvent>("OnClick", &TKySkinButton::SetOnClick),
           Published::Font<TKySkinButton>("ActiveFont", &TKySkinButton::ActiveFont,
                                          TStorage::Always),
           Published::Boolean<TKySkinButton>("Enabled", &TKySkinButton::Enabled,
                                             &TKySkinButton::SetEnabled, true),
           Published::Text<TKySkinButton>("Hint", &TKySkinButton::Hint, &TKySkinButton::SetHint),
       },
       {},
       {}});
  return Registered;
}

namespace {

// Also as a shared library loads, for programs that include none of its headers.
const bool KySkinButtonStreamedOnLoad = KyRegisterSkinButtonStreaming();

}  // namespace
