#include "library/KySkinEdit.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "library/KySkinCommon.h"
#include "platform/Clipbrd.h"
#include "platform/Forms.h"
#include "platform/Gdi.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"

namespace {

constexpr Cardinal kBlinkInterval = 400;  // ms per caret phase
constexpr int32_t kCaretStripWidth = 3;
constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER;  // $24

constexpr Char kCtrlC = 3;
constexpr Char kCtrlV = 22;
constexpr Char kCtrlX = 24;

int32_t Length(const String& S) {
  return static_cast<int32_t>(S.size());
}

// The length of the common beginning of A and B, compared a block at a time.
size_t CommonPrefix(const String& A, const String& B) {
  const size_t N = std::min(A.size(), B.size());
  constexpr size_t kBlock = 256;
  size_t I = 0;
  while (I + kBlock <= N && std::memcmp(A.data() + I, B.data() + I, kBlock * sizeof(Char)) == 0)
    I += kBlock;
  while (I < N && A[I] == B[I])
    ++I;
  return I;
}

int32_t Clamp(int64_t P, int32_t Len) {
  return static_cast<int32_t>(P < 0 ? 0 : P > Len ? Len : P);
}

}  // namespace

TKyCustomEdit::TKyCustomEdit(TComponent* AOwner) : TKySkinControl(AOwner) {
  FPassWordChar = 0;
  DrawCursor = true;
  CursorUpdateTime = new TKyTimer(this);
  CursorUpdateTime->SetInterval(kBlinkInterval);
  CursorUpdateTime->SetOnTimer([this](TObject* Sender) { CursorUpdateTimeTimer(Sender); });
  CursorUpdateTime->SetEnabled(false);
  FSelectColor = clHighlight;
  FSelectFontColor = clWhite;
  SetCursor(crIBeam);
  SetLeft(0);
  SetTop(0);
  SetWidth(120);
  SetHeight(21);
}

// The timer is deleted with the edit's owned components, after this body: it must not call
// into the half-destroyed edit meanwhile.
TKyCustomEdit::~TKyCustomEdit() {
  Destroying();
  CursorUpdateTime->SetEnabled(false);
  CursorUpdateTime->SetOnTimer(nullptr);
}

// ---- Properties

void TKyCustomEdit::SetPassWordChar(Char Value) {
  if (Value == FPassWordChar) return;
  FPassWordChar = Value;
  Invalidate();
}

// The lock keeps the cut from going through the text-change handling: no repaint, no Change.
void TKyCustomEdit::SetMaxLength(int32_t Value) {
  if (Value == FMaxLength) return;
  FMaxLength = Value;
  const TComponentRef<TKyCustomEdit> Self(this);
  LockChange = true;
  if (Value > 0 && Value < Length(Text()))
    SetText(Text().substr(0, KyEditKeptLength(Text(), Value)));
  if (Self.Alive()) LockChange = false;
}

int32_t TKyCustomEdit::GetSelStart() const {
  return IntMin(FSelection.StartPos, FSelection.EndPos);
}

int32_t TKyCustomEdit::GetSelLength() const {
  return IntMax(FSelection.StartPos, FSelection.EndPos) - GetSelStart();
}

String TKyCustomEdit::GetSelText() const {
  const int32_t Len = Length(Text());
  const int32_t Lo = Clamp(GetSelStart(), Len);
  const int32_t Hi = Clamp(IntMax(FSelection.StartPos, FSelection.EndPos), Len);
  return Text().substr(static_cast<size_t>(Lo), static_cast<size_t>(Hi - Lo));
}

void TKyCustomEdit::SetSelStart(int32_t Value) {
  if (Value < 0 || Value > Length(Text())) return;
  FSelection = {Value, Value};
}

// Measured from the anchor, so a negative value selects backwards.
void TKyCustomEdit::SetSelLength(int32_t Value) {
  FSelection.EndPos = Clamp(int64_t{FSelection.StartPos} + Value, Length(Text()));
}

void TKyCustomEdit::SetSelText(const String& Value) {
  ClampSelection();
  int32_t Lo = GetSelStart();
  if (!ReplaceRange(Lo, IntMax(FSelection.StartPos, FSelection.EndPos), Value, Lo)) return;
  const int32_t Len = Length(Text());
  FSelection = {Clamp(Lo, Len), Clamp(int64_t{Lo} + Length(Value), Len)};
}

void TKyCustomEdit::SetPaintShortcuts(bool Value) {
  FPaintShortcuts = Value;
  FWidths.Clear();
  FLaidOutValid = false;
}

// ---- Editing

void TKyCustomEdit::Clear() {}

void TKyCustomEdit::ClearSelection() {}

void TKyCustomEdit::Change() {
  FireEvent(FOnChange, this);
}

void TKyCustomEdit::ClampSelection() {
  const int32_t Len = Length(Text());
  FSelection = {Clamp(FSelection.StartPos, Len), Clamp(FSelection.EndPos, Len)};
}

bool TKyCustomEdit::ReplaceRange(int32_t Lo, int32_t Hi, const String& R, int32_t& NewLo) {
  const String& Old = Text();
  const int32_t Len = Length(Old);
  Lo = Clamp(Lo, Len);
  Hi = Clamp(Hi, Len);
  // An end inside a surrogate pair moves out of it: a caret to before the pair, a range to
  // take the whole pair.
  if (Lo == Hi) {
    if (KyEditPairAt(Old, Lo - 1)) Hi = --Lo;
  } else {
    if (KyEditPairAt(Old, Lo - 1)) --Lo;
    if (KyEditPairAt(Old, Hi - 1)) ++Hi;
  }
  NewLo = Lo;
  String New;
  New.reserve(Old.size() - static_cast<size_t>(Hi - Lo) + R.size());
  New.append(Old, 0, static_cast<size_t>(Lo));
  New.append(R);
  New.append(Old, static_cast<size_t>(Hi), String::npos);
  const TComponentRef<TKyCustomEdit> Self(this);
  SetText(New);  // the text-change handling applies the maximum length and clamps
  if (!Self.Alive()) return false;
  Change();  // the handler may delete the edit
  return Self.Alive();
}

// Called with the current text, which a write of the same string would leave alone: only a
// cut writes (and copies) it.
void TKyCustomEdit::ApplyMaxLength(const String& S) {
  assert(&S == &Text() && "called with the edit's own text");
  const auto Kept = static_cast<size_t>(KyEditKeptLength(S, FMaxLength));
  if (Kept == S.size()) return;
  const String Cut = S.substr(0, Kept);
  const TComponentRef<TKyCustomEdit> Self(this);
  LockChange = true;
  SetText(Cut);
  if (Self.Alive()) LockChange = false;
}

void TKyCustomEdit::CopyToClipboard() {
  Clipboard()->SetTextBuf(GetSelText().c_str());
}

void TKyCustomEdit::CutToClipboard() {
  ClampSelection();
  int32_t Lo = GetSelStart();
  CopyToClipboard();
  if (!ReplaceRange(Lo, IntMax(FSelection.StartPos, FSelection.EndPos), String(), Lo)) return;
  const int32_t P = Clamp(Lo, Length(Text()));
  FSelection = {P, P};
  Invalidate();
}

void TKyCustomEdit::PasteFromClipboard() {
  const String Pasted = Clipboard()->AsText();
  ClampSelection();
  int32_t Lo = GetSelStart();
  if (!ReplaceRange(Lo, IntMax(FSelection.StartPos, FSelection.EndPos), Pasted, Lo)) return;
  const int32_t P = Clamp(int64_t{Lo} + Length(Pasted), Length(Text()));
  FSelection = {P, P};
  Invalidate();
}

void TKyCustomEdit::SelectAll() {
  if (!Enabled()) return;
  FSelection = {0, Length(Text())};
  Invalidate();
}

// ---- Messages

void TKyCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    default: TKySkinControl::Dispatch(Message); break;
  }
}

// Every change of the text, from outside too, leaves the selection within the text and the
// text within the maximum length; only the edit's own cut skips the rest.
void TKyCustomEdit::CMTextChanged(TMessage& Message) {
  TKySkinControl::Dispatch(Message);
  ClampSelection();
  if (LockChange) return;
  const TComponentRef<TKyCustomEdit> Self(this);
  ApplyMaxLength(Text());
  if (!Self.Alive()) return;
  Invalidate();
}

void TKyCustomEdit::CMWantSpecialKey(TMessage& Message) {
  const Word Key = TWMKey(Message).CharCode();
  if (Key == VK_LEFT || Key == VK_UP || Key == VK_RIGHT) Message.Result = 1;
}

// Leaving with the mouse keeps the selection.
void TKyCustomEdit::CMMouseLeave(TMessage& Message) {
  ClearSelection();
  TKySkinControl::Dispatch(Message);
}

void TKyCustomEdit::WMSetFocus(TMessage& Message) {
  TKySkinControl::WMSetFocus(Message);
  DrawCursor = true;
  CursorUpdateTime->SetEnabled(true);
  Invalidate();
}

void TKyCustomEdit::WMKillFocus(TMessage& Message) {
  TKySkinControl::WMKillFocus(Message);
  DrawCursor = false;
  CursorUpdateTime->SetEnabled(false);
  Invalidate();
}

void TKyCustomEdit::SetControlEngine(TKyControlEngine* Value) {
  TKySkinControl::SetControlEngine(Value);  // may throw for the parent rule
  if (!ComponentState().Contains(csDesigning))
    CursorUpdateTime->SetEnabled(ControlEngine() != nullptr);
}

void TKyCustomEdit::SetParent(TWinControl* Value) {
  TKySkinControl::SetParent(Value);
}

// ---- Keys
//
// With Shift alone only the caret end moves; the anchor stays:
//   End          EndPos := end of text
//   Home         EndPos := 0
//   Left         EndPos one character back, if not at 0
//   Right        EndPos one character on, if not at the end
//   other keys   nothing (Shift+Backspace and Shift+Delete delete nothing)
// Otherwise (no modifier, or Ctrl or Alt with or without Shift):
//   Backspace    unless read-only: the selection, else the character before the caret;
//                Change; caret at the lower end
//   Delete       unless read-only: the selection, else the character after the caret;
//                Change; caret at the lower end
//   End, Home    caret at the end, at 0
//   Left         a selection collapses to its lower end, else one character back
//   Right        a selection collapses to its upper end, else one character on
//   other keys   nothing
// A surrogate pair counts as one character. A moved end repaints the control; OnKeyDown sees
// the key afterwards.
void TKyCustomEdit::KeyDown(Word& Key, TShiftState Shift) {
  ClampSelection();
  const TTextSelection Entry = FSelection;
  const int32_t Len = Length(Text());
  const int32_t Lo = GetSelStart();
  const int32_t Hi = IntMax(FSelection.StartPos, FSelection.EndPos);
  TTextSelection& S = FSelection;
  if (Shift == TShiftState{ssShift}) {
    switch (Key) {
      case VK_END: S.EndPos = Len; break;
      case VK_HOME: S.EndPos = 0; break;
      case VK_LEFT:
        if (S.EndPos > 0) S.EndPos = KyEditPrevPos(Text(), S.EndPos);
        break;
      case VK_RIGHT:
        if (S.EndPos < Len) S.EndPos = KyEditNextPos(Text(), S.EndPos);
        break;
      default: break;
    }
  } else {
    switch (Key) {
      case VK_BACK:
      case VK_DELETE: {
        if (FReadOnly) break;
        int32_t From = Lo, To = Hi;
        if (Hi <= Lo) {
          if (Key == VK_BACK)
            From = KyEditPrevPos(Text(), Lo);
          else
            To = KyEditNextPos(Text(), Lo);
        }
        if (!ReplaceRange(From, To, String(), From)) return;  // Change deleted the edit
        const int32_t P = Clamp(From, Length(Text()));
        S = {P, P};
        break;
      }
      case VK_END: S = {Len, Len}; break;
      case VK_HOME: S = {0, 0}; break;
      case VK_LEFT:
        if (Lo < Hi)
          S = {Lo, Lo};
        else if (S.StartPos > 0)
          S.StartPos = S.EndPos = KyEditPrevPos(Text(), S.StartPos);
        break;
      case VK_RIGHT:
        if (Lo < Hi)
          S = {Hi, Hi};
        else if (S.EndPos < Len)
          S.StartPos = S.EndPos = KyEditNextPos(Text(), S.EndPos);
        break;
      default: break;
    }
  }
  if (!(FSelection == Entry)) Invalidate();
  TKySkinControl::KeyDown(Key, Shift);
}

void TKyCustomEdit::KeyUp(Word& Key, TShiftState Shift) {
  TKySkinControl::KeyUp(Key, Shift);
}

// Characters of 32 and above replace the selection (a high surrogate waits for the low one
// that follows it, so that a pair goes in whole and a lone half never does); Ctrl+C and Ctrl+X
// work outside password mode, Ctrl+V always. OnKeyPress sees every code unit afterwards.
void TKyCustomEdit::KeyPress(Char& Key) {
  const TComponentRef<TKyCustomEdit> Self(this);
  const Char Code = Key;
  if (Code >= 32 && !FReadOnly) {
    String Typed;
    if (KyIsHighSurrogate(Code)) {
      FPendingHigh = Code;
    } else if (KyIsLowSurrogate(Code)) {
      if (FPendingHigh != 0) Typed = {FPendingHigh, Code};
      FPendingHigh = 0;
    } else {
      FPendingHigh = 0;
      Typed = String(1, Code);
    }
    if (!Typed.empty()) {
      ClampSelection();
      int32_t Lo = GetSelStart();
      if (!ReplaceRange(Lo, IntMax(FSelection.StartPos, FSelection.EndPos), Typed, Lo)) return;
      const int32_t P = Clamp(int64_t{Lo} + Length(Typed), Length(Text()));
      FSelection = {P, P};
    }
  } else {
    FPendingHigh = 0;
  }
  if (Code == kCtrlC && FPassWordChar == 0) CopyToClipboard();
  if (Code == kCtrlV) PasteFromClipboard();
  if (!Self.Alive()) return;
  if (Code == kCtrlX && FPassWordChar == 0) CutToClipboard();
  if (!Self.Alive()) return;
  TKySkinControl::KeyPress(Key);
}

void TKyCustomEdit::HandleKeyMessage(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) return;  // neither clicks the edit nor types into it
  TKySkinControl::HandleKeyMessage(Message);
}

// ---- Mouse

// Every button places the caret; only the left one starts a drag. The old caret strip (or,
// with a selection, the whole control) is repainted; the base class then makes the edit active
// and fires OnMouseDown.
void TKyCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  IsMouseDown = Button == mbLeft;
  ClampSelection();
  const TRect OldStrip = CaretStrip();
  const bool WasEmpty = FSelection.StartPos == FSelection.EndPos;
  FSelection = {0, 0};
  if (WasEmpty)
    InvalidateOnHost(OldStrip);
  else
    Invalidate();
  const int32_t P = KyEditHitTest(LayOut(), FVirtualPosition, X);
  if (P >= 0) FSelection = {P, P};
  TKySkinControl::MouseDown(Button, Shift, X, Y);
}

// While the left button is held (the platform keeps the capture), the caret end follows the
// mouse, also outside the control.
void TKyCustomEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (IsMouseDown) {
    ClampSelection();
    FSelection.EndPos = 0;
    const int32_t P = KyEditHitTest(LayOut(), FVirtualPosition, X);
    if (P >= 0) FSelection.EndPos = P;
    Invalidate();
  }
  TKySkinControl::MouseMove(Shift, X, Y);
}

void TKyCustomEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKyCustomEdit> Self(this);
  TKySkinControl::MouseUp(Button, Shift, X, Y);
  if (Self.Alive()) IsMouseDown = false;
}

// ---- Layout

int32_t TKyCustomEdit::CharWidth(Char C, Char Low) {
  return FPaintShortcuts ? FWidths.Width(C, Low) : FWidths.Measure(C, Low);
}

// A typed character changes the end of the table only: the entries before the first changed
// code unit (and before a pair that it may complete) are kept with their sums.
const TTextChars& TKyCustomEdit::LayOut() {
  const bool NewFont = FWidths.UseFont(Font());
  const String& T = Text();
  const size_t N = T.size();
  size_t From = 0;
  if (FPaintShortcuts && FLaidOutValid && !NewFont && FLaidOutMask == FPassWordChar) {
    From = CommonPrefix(FLaidOut, T);
    if (From == N && From == FLaidOut.size()) return FChars;
    if (From > 0) --From;
    if (From > 0 && KyIsHighSurrogate(T[From - 1]) && KyIsLowSurrogate(T[From])) --From;
  }
  FChars.resize(N + 1);
  FPrefix.resize(N + 1);
  FPrefix[0] = 0;
  const int32_t Masked = FPassWordChar != 0 ? CharWidth(FPassWordChar, 0) : 0;
  for (size_t I = From; I < N; ++I) {
    const Char C = T[I];
    FChars[I].Char = C;
    if (I + 1 < N && KyIsHighSurrogate(C) && KyIsLowSurrogate(T[I + 1])) {
      // One cell for the pair, in its first unit.
      FChars[I].Width = FPassWordChar != 0 ? Masked : CharWidth(C, T[I + 1]);
      FChars[I + 1] = {T[I + 1], 0};
      FPrefix[I + 1] = FPrefix[I] + FChars[I].Width;
      FPrefix[I + 2] = FPrefix[I + 1];
      ++I;
      continue;
    }
    FChars[I].Width = FPassWordChar != 0 ? Masked : CharWidth(C, 0);
    FPrefix[I + 1] = FPrefix[I] + FChars[I].Width;
  }
  FChars[N] = {0, 0};
  FLaidOutValid = FPaintShortcuts;
  if (FPaintShortcuts) {
    FLaidOut = T;
    FLaidOutMask = FPassWordChar;
  }
  return FChars;
}

TRect TKyCustomEdit::CaretStrip() {
  LayOut();
  const int32_t P = Clamp(FSelection.EndPos, Length(Text()));
  const int32_t X = KyEditCaretX(WidthBefore(P), FVirtualPosition, Width());
  return {X, 0, X + kCaretStripWidth, Height()};
}

// Without a host window there is nothing to repaint.
void TKyCustomEdit::InvalidateOnHost(TRect R) {
  TWinControl* Host = Parent();
  if (Host == nullptr || !Host->HandleAllocated()) return;
  OffsetRect(R, Left(), Top());
  InvalidateRect(Host->Handle(), &R, true);
}

void TKyCustomEdit::UpdateInputMethodRect(int32_t CaretX) {
  TCustomForm* Form = GetParentForm(this, true);
  if (Form == nullptr || !Form->HandleAllocated()) return;
  const TPoint TopLeft = ClientToScreen({CaretX, 0});
  SetTextInputRect(Form->Handle(), Bounds(TopLeft.X, TopLeft.Y, kCaretStripWidth, Height()));
}

void TKyCustomEdit::CursorUpdateTimeTimer(TObject*) {
  const TRect Strip = CaretStrip();
  DrawCursor = !DrawCursor;
  InvalidateOnHost(Strip);
}

// ---- Painting
//
// The text goes through an off-screen bitmap, so that only the area between the margins
// (4 .. Width - 6, 1 .. Height - 1) receives it; the frame and the margins keep the white fill
// and the blue frame. Selected characters show only while the edit is focused.
void TKyCustomEdit::PaintSkin() {
  TCanvas* Surface = Canvas();
  const int32_t W = Width(), H = Height();
  const TRect Client{0, 0, W, H};
  Surface->Brush()->SetColor(clWhite);
  Surface->FillRect(Client);
  if (W <= 0 || H <= 0) return;

  TBitmap Bitmap;
  Bitmap.SetSize(W, H);
  TCanvas* Off = Bitmap.Canvas();
  Off->Font()->Assign(Font());
  const TRect Clip = Surface->ClipRect();
  Off->CopyRect(Clip, Surface, Clip);
  Surface->Brush()->SetColor(clBlue);
  Surface->FrameRect(Client);

  const TTextChars& Chars = LayOut();
  const int32_t TH = FPaintShortcuts ? FWidths.Height() : FWidths.MeasureHeight();
  const int32_t Len = static_cast<int32_t>(Chars.size()) - 1;
  const int32_t StartPos = Clamp(FSelection.StartPos, Len);
  const int32_t EndPos = Clamp(FSelection.EndPos, Len);
  FVirtualPosition = KyEditVirtualPosition(WidthBefore(EndPos), W);
  const int32_t Lo = IntMin(StartPos, EndPos), Hi = IntMax(StartPos, EndPos);
  const bool IsFocused = Focused();
  const int32_t BandTop = (H - TH) / 2;
  const int32_t CaretX = KyEditCaretX(WidthBefore(EndPos), FVirtualPosition, W);

  // Cells that miss the repainted part of the text area cannot change a shown pixel: each
  // cell's drawing is clipped to the cell.
  const int32_t ShownLeft =
      FPaintShortcuts ? IntMax(Clip.Left, KyEditTextOrigin) : std::numeric_limits<int32_t>::min();
  const int32_t ShownRight = FPaintShortcuts ? IntMin(Clip.Right, W - KyEditRightMargin)
                                             : std::numeric_limits<int32_t>::max();
  const bool Masked = FPassWordChar != 0;
  const int64_t Origin = KyEditTextOrigin + FVirtualPosition;
  int32_t First = 0;
  if (FPaintShortcuts) {
    // The first cell whose right edge lies right of the shown area's left edge.
    const auto It = std::upper_bound(FPrefix.begin() + 1, FPrefix.end(), ShownLeft - Origin);
    First = static_cast<int32_t>(It - FPrefix.begin()) - 1;
  }
  for (int32_t I = First; I < Len && Origin + FPrefix[static_cast<size_t>(I)] < ShownRight; ++I) {
    const TTextChar& Entry = Chars[static_cast<size_t>(I)];
    const auto X = static_cast<int32_t>(Origin + FPrefix[static_cast<size_t>(I)]);
    const int32_t CellRight = X + Entry.Width;
    const bool SecondHalf = I > 0 && Entry.Width == 0 && KyIsLowSurrogate(Entry.Char) &&
                            KyIsHighSurrogate(Chars[static_cast<size_t>(I) - 1].Char);
    if (CellRight > ShownLeft && !SecondHalf) {
      const bool Selected = IsFocused && Lo < Hi && Lo <= I && I < Hi;
      if (Selected) {
        Off->Brush()->SetColor(FSelectColor);
        Off->Brush()->SetStyle(bsSolid);
        Off->FillRect({X, BandTop, CellRight, BandTop + TH});
      } else {
        Off->Brush()->SetStyle(bsClear);
      }
      // A font change lets go of the resolved font: change the colour only when it differs.
      const TColor Ink = Selected ? FSelectFontColor : Font()->Color();
      if (Off->Font()->Color() != Ink) Off->Font()->SetColor(Ink);
      TRect Cell{X, 1, CellRight, H - 1};
      Char Shown[3] = {Masked ? FPassWordChar : Entry.Char, 0, 0};
      if (!Masked && KyIsHighSurrogate(Entry.Char) && I + 1 < Len &&
          KyIsLowSurrogate(Chars[static_cast<size_t>(I) + 1].Char))
        Shown[1] = Chars[static_cast<size_t>(I) + 1].Char;
      DrawTextW(Off->Handle(), Shown, -1, Cell, kCellFormat);
    }
  }

  const TRect TextArea{KyEditTextOrigin, 1, W - KyEditRightMargin, H - 1};
  Surface->CopyRect(TextArea, Off, TextArea);
  if (IsFocused && DrawCursor) {
    Surface->MoveTo(CaretX, BandTop);
    Surface->LineTo(CaretX, BandTop + TH);
  }
  if (IsFocused) UpdateInputMethodRect(CaretX);
}

// The edit publishes nothing of its own: a form file holds where it is and its engine (what the
// skin control publishes), never its text, which belongs to the user.
bool KyRegisterSkinEditStreaming() {
  static const bool Registered = RegisterStreamedClass(
      typeid(TKyCustomEdit),
      {"TKyCustomEdit", "TKySkinControl", Published::Constructor<TKyCustomEdit>(), {}, {}, {}});
  return Registered;
}

namespace {

// Also as a shared library loads, for programs that include none of its headers.
const bool KySkinEditStreamedOnLoad = KyRegisterSkinEditStreaming();

}  // namespace
