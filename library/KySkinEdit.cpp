#include "library/KySkinEdit.h"

#include <algorithm>
#include <cassert>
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
// One line, centred vertically; no accelerator marks: a cell's text is the user's text, and a
// lone '&' taken for one was drawn as nothing.
constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

int32_t Length(const String& S) {
  return static_cast<int32_t>(S.size());
}

int32_t Clamp(int64_t P, int32_t Len) {
  return static_cast<int32_t>(P < 0 ? 0 : P > Len ? Len : P);
}

}  // namespace

TKyCustomEdit::TKyCustomEdit(TComponent* AOwner) : TKySkinControl(AOwner) {
  FCursorUpdateTime = new TKyTimer(this);
  FCursorUpdateTime->SetInterval(kBlinkInterval);
  FCursorUpdateTime->SetOnTimer([this](TObject* Sender) { CursorUpdateTimeTimer(Sender); });
  FCursorUpdateTime->SetEnabled(false);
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
  // The input method must not go on composing for, or stay off because of, a deleted edit.
  if (FComposing) ImmCancelComposition(FormHandle());
  if (FClosedInputMethod) ImmSetOpen(FormHandle(), true);
  FCursorUpdateTime->SetEnabled(false);
  FCursorUpdateTime->SetOnTimer(nullptr);
}

// ---- Properties

void TKyCustomEdit::SetPassWordChar(Char Value) {
  if (Value == FModel.PassWordChar()) return;
  if (Value != 0 && FComposing) DropComposition();
  FModel.SetPassWordChar(Value);
  if (Focused()) OpenInputMethodForFocus(true);
  Invalidate();
}

void TKyCustomEdit::SetReadOnly(bool Value) {
  if (Value && FComposing) DropComposition();
  FModel.SetReadOnly(Value);
}

// The lock keeps the cut from going through the text-change handling: no repaint, no Change.
void TKyCustomEdit::SetMaxLength(int32_t Value) {
  if (Value == FModel.MaxLength()) return;
  FModel.SetMaxLength(Value);
  const TComponentRef<TKyCustomEdit> Self(this);
  FLockChange = true;
  if (Value > 0 && Value < Length(Text())) {
    SetText(Text().substr(0, static_cast<size_t>(FModel.KeptLength(Text()))));
    if (Self.Alive()) NoteUnpaintedChange();
  }
  if (Self.Alive()) FLockChange = false;
}

void TKyCustomEdit::SetText(const String& Value) {
  if (!FModel.StoreText(Value)) return;  // equal: nothing at all
  Perform(CM_TEXTCHANGED, 0, 0);
}

int32_t TKyCustomEdit::GetSelStart() const {
  return FModel.SelStart();
}

int32_t TKyCustomEdit::GetSelLength() const {
  return FModel.SelLength();
}

String TKyCustomEdit::GetSelText() const {
  return FModel.SelText();
}

void TKyCustomEdit::SetSelStart(int32_t Value) {
  const TTextSelection Before = FModel.Selection();
  FModel.SetSelStart(Value);
  if (!(FModel.Selection() == Before)) NoteUnpaintedChange();
}

void TKyCustomEdit::SetSelLength(int32_t Value) {
  const TTextSelection Before = FModel.Selection();
  FModel.SetSelLength(Value);
  if (!(FModel.Selection() == Before)) NoteUnpaintedChange();
}

void TKyCustomEdit::SetSelText(const String& Value) {
  const uint64_t Writes = FTextWrites;
  const TTextSelection Before = FModel.Selection();
  const TComponentRef<TKyCustomEdit> Self(this);
  if (!FModel.ReplaceSelection(TKyEditKind::Replacing, Value, TKyEditPlace::SelectInserted) ||
      !Self.Alive())
    return;  // Change deleted the edit
  AfterModelEdit(Writes, Before);
}

void TKyCustomEdit::SetPaintShortcuts(bool Value) {
  FPaintShortcuts = Value;
  FWidths.Clear();
  FLaidOutValid = false;
  FPictureValid = false;
}

// ---- Editing

void TKyCustomEdit::Clear() {}

void TKyCustomEdit::ClearSelection() {}

void TKyCustomEdit::Change() {
  FireEvent(FOnChange, this);
}

bool TKyCustomEdit::WriteText(const String& Text) {
  const TComponentRef<TKyCustomEdit> Self(this);
  FModelWriting = true;
  SetText(Text);  // the text-change handling applies the maximum length
  if (!Self.Alive()) return false;
  FModelWriting = false;
  return true;
}

bool TKyCustomEdit::TextWrittenInPlace() {
  const TComponentRef<TKyCustomEdit> Self(this);
  FModelWriting = true;
  Perform(CM_TEXTCHANGED, 0, 0);  // the text-change handling applies the maximum length
  if (!Self.Alive()) return false;
  FModelWriting = false;
  return true;
}

bool TKyCustomEdit::Changed() {
  const TComponentRef<TKyCustomEdit> Self(this);
  Change();  // the handler may delete the edit
  return Self.Alive();
}

void TKyCustomEdit::TextReplaced(const TKyEditReplacement&) {}

void TKyCustomEdit::Select(TTextSelection Value) {
  const TTextSelection Old = FModel.Selection();
  FModel.SetSelection(Value);
  if (!(FModel.Selection() == Old)) Invalidate();
}

// Called with the current text, which a write of the same string would leave alone: only a
// cut writes (and copies) it.
void TKyCustomEdit::ApplyMaxLength(const String& S) {
  assert(&S == &Text() && "called with the edit's own text");
  const auto Kept = static_cast<size_t>(FModel.KeptLength(S));
  if (Kept == S.size()) return;
  const String Cut = S.substr(0, Kept);
  const TComponentRef<TKyCustomEdit> Self(this);
  FLockChange = true;
  SetText(Cut);
  if (Self.Alive()) FLockChange = false;
}

void TKyCustomEdit::CopyToClipboard() {
  Clipboard()->SetTextBuf(GetSelText().c_str());
}

void TKyCustomEdit::CutToClipboard() {
  CopyToClipboard();
  if (!FModel.ReplaceSelection(TKyEditKind::Cutting, String(), TKyEditPlace::CaretAtStart))
    return;  // Change deleted the edit
  InvalidateEdited();
}

void TKyCustomEdit::PasteFromClipboard() {
  if (!FModel.ReplaceSelection(TKyEditKind::Pasting, Clipboard()->AsText(),
                               TKyEditPlace::CaretAfter))
    return;
  InvalidateEdited();
}

void TKyCustomEdit::SelectAll() {
  if (!Enabled()) return;
  FModel.SelectAll();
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

// Every change of the text, from outside too, leaves the selection within the text (the model
// holds it there) and the text within the maximum length; only the edit's own cut skips the
// rest.
void TKyCustomEdit::CMTextChanged(TMessage& Message) {
  TKySkinControl::Dispatch(Message);
  FModel.SetSelection(FModel.Selection());
  if (FLockChange) return;
  ++FTextWrites;
  const TComponentRef<TKyCustomEdit> Self(this);
  ApplyMaxLength(Text());
  if (!Self.Alive()) return;
  InvalidateEdited();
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
  OpenInputMethodForFocus(true);
  TKySkinControl::WMSetFocus(Message);
  FDrawCursor = true;
  FCursorUpdateTime->SetEnabled(true);
  Invalidate();
}

// What is being composed is kept, as typed text, when the focus leaves.
void TKyCustomEdit::WMKillFocus(TMessage& Message) {
  if (FComposing && !KeepComposition()) return;
  OpenInputMethodForFocus(false);
  TKySkinControl::WMKillFocus(Message);
  FDrawCursor = false;
  FCursorUpdateTime->SetEnabled(false);
  Invalidate();
}

void TKyCustomEdit::SetControlEngine(TKyControlEngine* Value) {
  TKySkinControl::SetControlEngine(Value);  // may throw for the parent rule
  if (!ComponentState().Contains(csDesigning))
    FCursorUpdateTime->SetEnabled(ControlEngine() != nullptr);
}

// ---- Keys
//
// The model's key table acts (see TKyEditModel::KeyDown); a moved end repaints the control;
// OnKeyDown sees the key afterwards.
void TKyCustomEdit::KeyDown(Word& Key, TShiftState Shift) {
  FModel.SetSelection(FModel.Selection());
  const TTextSelection Entry = FModel.Selection();
  if (!FModel.KeyDown(Key, Shift)) return;  // Change deleted the edit
  if (!(FModel.Selection() == Entry)) InvalidateEdited();
  TKySkinControl::KeyDown(Key, Shift);
}

// Characters of 32 and above replace the selection; the clipboard keys do what the model
// decides. OnKeyPress sees every code unit afterwards.
void TKyCustomEdit::KeyPress(Char& Key) {
  const TComponentRef<TKyCustomEdit> Self(this);
  TKyEditCommand Command = TKyEditCommand::None;
  const uint64_t Writes = FTextWrites;
  const TTextSelection Before = FModel.Selection();
  if (!FModel.KeyPress(Key, Command)) return;  // Change deleted the edit
  // The text change repainted before the model placed the caret.
  AfterModelEdit(Writes, Before);
  switch (Command) {
    case TKyEditCommand::None: break;
    case TKyEditCommand::Copy: CopyToClipboard(); break;
    case TKyEditCommand::Cut: CutToClipboard(); break;
    case TKyEditCommand::Paste: PasteFromClipboard(); break;
  }
  if (!Self.Alive()) return;
  TKySkinControl::KeyPress(Key);
}

void TKyCustomEdit::HandleKeyMessage(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: return;  // neither clicks the edit nor types into it
    case WM_IME_STARTCOMPOSITION: WMImeStartComposition(Message); return;
    case WM_IME_COMPOSITION: WMImeComposition(Message); return;
    case WM_IME_ENDCOMPOSITION: WMImeEndComposition(Message); return;
    default: TKySkinControl::HandleKeyMessage(Message); return;
  }
}

// ---- Composition

bool TKyCustomEdit::AcceptsComposition() const {
  return FModel.PassWordChar() == 0 && !FModel.ReadOnly();
}

// An edit that shows no composition leaves it to the host, as any skin control does.
void TKyCustomEdit::WMImeStartComposition(TMessage& Message) {
  if (!AcceptsComposition()) {
    TKySkinControl::HandleKeyMessage(Message);
    return;
  }
  FComposing = true;
  FComposed.clear();
  FComposedCursor = 0;
}

void TKyCustomEdit::WMImeComposition(TMessage& Message) {
  if (!FComposing) {
    TKySkinControl::HandleKeyMessage(Message);
    return;
  }
  const TWMImeComposition Composition(Message);
  FComposed = Composition.Text();
  FComposedCursor = Clamp(Composition.Cursor(), Length(FComposed));
  FDrawCursor = true;  // the caret shows at once where the composition put it
  Invalidate();
}

// A commit's text follows as typed characters, which replace the selection; a cancel leaves
// the text and the selection as they were.
void TKyCustomEdit::WMImeEndComposition(TMessage& Message) {
  if (!FComposing) {
    TKySkinControl::HandleKeyMessage(Message);
    return;
  }
  FComposing = false;
  FComposed.clear();
  FComposedCursor = 0;
  Invalidate();
}

// The platform forgets the composition before the text is typed, so that the input method
// cannot commit it a second time; each code unit goes through the typing step.
bool TKyCustomEdit::KeepComposition() {
  const String Composed = FComposed;
  DropComposition();
  const TComponentRef<TKyCustomEdit> Self(this);
  for (Char Unit : Composed) {
    KeyPress(Unit);
    if (!Self.Alive()) return false;
  }
  return true;
}

void TKyCustomEdit::DropComposition() {
  FComposing = false;
  FComposed.clear();
  FComposedCursor = 0;
  ImmCancelComposition(FormHandle());
  Invalidate();
}

void TKyCustomEdit::OpenInputMethodForFocus(bool Focused) {
  const bool Close = Focused && FModel.PassWordChar() != 0;
  if (Close == FClosedInputMethod) return;
  FClosedInputMethod = Close;
  ImmSetOpen(FormHandle(), !Close);
}

HWND TKyCustomEdit::FormHandle() const {
  TCustomForm* Form = GetParentForm(const_cast<TKyCustomEdit*>(this), true);
  return Form != nullptr && Form->HandleAllocated() ? Form->Handle() : 0;
}

const String& TKyCustomEdit::ShownText() {
  if (!FComposing || FComposed.empty()) return Text();
  const String& T = Text();
  const auto Lo = static_cast<size_t>(FModel.SelStart()), Hi = static_cast<size_t>(FModel.SelEnd());
  FShown.assign(T, 0, Lo);
  FShown += FComposed;
  FShown.append(T, Hi);
  return FShown;
}

int32_t TKyCustomEdit::ShownCaret() const {
  if (!FComposing || FComposed.empty()) return FModel.Selection().EndPos;
  return FModel.SelStart() + FComposedCursor;
}

// ---- Mouse

int32_t TKyCustomEdit::PositionAt(int32_t X) {
  return KyEditHitTest(LayOut(), FVirtualPosition, X);
}

// Every button places the caret; only the left one starts a drag. The old caret strip (or,
// with a selection, the whole control) is repainted; the base class then makes the edit active
// and fires OnMouseDown.
void TKyCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FComposing && !KeepComposition()) return;
  FIsMouseDown = Button == mbLeft;
  FModel.SetSelection(FModel.Selection());
  const TTextSelection Entry = FModel.Selection();
  const TRect OldStrip = CaretStrip();
  const bool WasEmpty = !FModel.HasSelection();
  FModel.SetSelection({0, 0});
  if (WasEmpty)
    InvalidateOnHost(OldStrip);
  else
    Invalidate();
  const int32_t P = PositionAt(X);
  if (P >= 0) FModel.SetSelection({P, P});
  if (!(FModel.Selection() == Entry)) NoteUnpaintedChange();  // only the old strip repaints
  TKySkinControl::MouseDown(Button, Shift, X, Y);
}

// While the left button is held (the platform keeps the capture), the caret end follows the
// mouse, also outside the control.
void TKyCustomEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FIsMouseDown) {
    const int32_t P = PositionAt(X);
    FModel.SetSelection({FModel.Selection().StartPos, P >= 0 ? P : 0});
    Invalidate();
  }
  TKySkinControl::MouseMove(Shift, X, Y);
}

void TKyCustomEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TComponentRef<TKyCustomEdit> Self(this);
  TKySkinControl::MouseUp(Button, Shift, X, Y);
  if (Self.Alive()) FIsMouseDown = false;
}

// ---- Layout

int32_t TKyCustomEdit::CharWidth(Char C, Char Low) {
  return FPaintShortcuts ? FWidths.Width(C, Low) : FWidths.Measure(C, Low);
}

// A typed character changes the end of the table only: the entries before the first changed
// code unit (and before a pair that it may complete) are kept with their sums. The model says
// where its text changed; a composition shown in place of the selection changes the shown text
// from the selection's start, as it did at the last layout.
const TTextChars& TKyCustomEdit::LayOut() {
  const bool NewFont = FWidths.UseFont(Font());
  const String& T = ShownText();
  const size_t N = T.size();
  const size_t ComposedAt =
      FComposing && !FComposed.empty() ? static_cast<size_t>(FModel.SelStart()) : String::npos;
  size_t From = std::min({FModel.ChangedFrom(), FLaidOutComposedAt, ComposedAt});
  FModel.ForgetChanges();
  FLaidOutComposedAt = ComposedAt;
  if (FPaintShortcuts && FLaidOutValid && !NewFont && FLaidOutMask == FModel.PassWordChar()) {
    if (From == String::npos) return FChars;
    From = std::min({From, N, FChars.size() - 1});
    if (From > 0) --From;
    if (From > 0 && KyIsHighSurrogate(T[From - 1]) && KyIsLowSurrogate(T[From])) --From;
    FUnpaintedFrom = std::min(FUnpaintedFrom, From);
  } else {
    if (From != String::npos) FUnpaintedFrom = 0;
    From = 0;
  }
  FPictureFrom = std::min(FPictureFrom, From);
  FChars.resize(N + 1);
  FPrefix.resize(N + 1);
  FPrefix[0] = 0;
  const int32_t Masked = FModel.PassWordChar() != 0 ? CharWidth(FModel.PassWordChar(), 0) : 0;
  for (size_t I = From; I < N; ++I) {
    const Char C = T[I];
    FChars[I].Char = C;
    if (I + 1 < N && KyIsHighSurrogate(C) && KyIsLowSurrogate(T[I + 1])) {
      // One cell for the pair, in its first unit.
      FChars[I].Width = FModel.PassWordChar() != 0 ? Masked : CharWidth(C, T[I + 1]);
      FChars[I + 1] = {T[I + 1], 0};
      FPrefix[I + 1] = FPrefix[I] + FChars[I].Width;
      FPrefix[I + 2] = FPrefix[I + 1];
      ++I;
      continue;
    }
    FChars[I].Width = FModel.PassWordChar() != 0 ? Masked : CharWidth(C, 0);
    FPrefix[I + 1] = FPrefix[I] + FChars[I].Width;
  }
  FChars[N] = {0, 0};
  FLaidOutValid = FPaintShortcuts;
  FLaidOutMask = FModel.PassWordChar();
  return FChars;
}

TRect TKyCustomEdit::CaretStrip() {
  LayOut();
  const int32_t P = Clamp(ShownCaret(), Length(ShownText()));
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

// ---- Repainting what an edit changed
//
// A keystroke changes the text from one position on; the cells before it keep their places and
// pixels, so that, when nothing else about the look changed (the size, the colours, the font,
// the mask, the scroll offset; no selection band or composition before or after), only the
// columns from the first changed cell to the farther of the old and new text ends, and the old
// and new caret strips, differ. Each cell's drawing is clipped to the cell (an overhanging glyph
// is cut at its cell's edge), so nothing of a changed cell reaches left of it; the layout
// already steps back one cell before the first changed unit, for a pair it may complete. The
// area is worked out against the last paint's look, so several edits before a paint add up.
//
// The classic properties move the selection, and the maximum length cuts the text, without a
// repaint: the window then lags until something repaints the whole edit. A narrow area pending
// would no longer cover such a change (the whole repaint the edit used to ask for at every edit
// did), so it becomes a whole one; with none pending, the next edit repaints the whole edit.

void TKyCustomEdit::Invalidate() {
  FWholePending = true;
  TKySkinControl::Invalidate();
}

TKyCustomEdit::TShownLook TKyCustomEdit::CurrentLook() {
  LayOut();
  return LaidOutLook();
}

TKyCustomEdit::TShownLook TKyCustomEdit::LaidOutLook() {
  TShownLook Look;
  Look.Width = Width();
  Look.Height = Height();
  Look.Box = BoxColor();
  Look.Ink = TextColor();
  Look.Font = Font()->Resource();
  Look.Mask = FModel.PassWordChar();
  const int32_t Len = static_cast<int32_t>(FChars.size()) - 1;
  Look.CaretEnd = Clamp(ShownCaret(), Len);
  Look.VirtualPosition = KyEditVirtualPosition(WidthBefore(Look.CaretEnd), Look.Width);
  Look.CaretX = KyEditCaretX(WidthBefore(Look.CaretEnd), Look.VirtualPosition, Look.Width);
  const bool IsFocused = Focused();
  Look.CaretShown = IsFocused && FDrawCursor;
  const bool Composed = FComposing && !FComposed.empty();
  Look.Plain =
      !Composed && !(IsFocused && Clamp(FModel.Selection().StartPos, Len) != Look.CaretEnd);
  Look.TextRight = KyEditTextOrigin + Look.VirtualPosition + WidthBefore(Len);
  return Look;
}

bool TKyCustomEdit::SameGround(const TShownLook& A, const TShownLook& B) {
  return A.Plain && B.Plain && A.Width == B.Width && A.Height == B.Height && A.Box == B.Box &&
         A.Ink == B.Ink && A.Font == B.Font && A.Mask == B.Mask &&
         A.VirtualPosition == B.VirtualPosition;
}

// A paint of part of the edit leaves the rest as it was: the window shows this paint's look
// when the whole edit was repainted, or when the last look was shown and nothing changed since
// but what edits invalidated as they happened.
void TKyCustomEdit::NotePainted(bool WasExact) {
  TShownLook Look = LaidOutLook();
  FPaintedExact = FWholePending || (WasExact && SameGround(FPainted, Look));
  FPainted = std::move(Look);
  FWholePending = false;
  FNarrowPending = false;
  FUnpaintedFrom = String::npos;
}

void TKyCustomEdit::NoteUnpaintedChange() {
  if (FNarrowPending)
    Invalidate();
  else if (!FWholePending)
    FPaintedExact = false;
}

void TKyCustomEdit::AfterModelEdit(uint64_t WritesBefore, TTextSelection SelectionBefore) {
  if (FTextWrites != WritesBefore)
    InvalidateEdited();
  else if (!(FModel.Selection() == SelectionBefore))
    NoteUnpaintedChange();
}

void TKyCustomEdit::InvalidateEdited() {
  if (FWholePending) return;  // the coming paint covers everything
  // The reference paint (no shortcuts) repaints everything, as it measures everything.
  if (!FPaintShortcuts || !FPaintedExact || !Visible()) {
    Invalidate();
    return;
  }
  const TShownLook Now = CurrentLook();  // lays out: FUnpaintedFrom is up to date
  // Without a text change there are no columns to narrow to (a moved selection repaints all,
  // as it always has).
  if (FUnpaintedFrom == String::npos || !SameGround(FPainted, Now)) {
    Invalidate();
    return;
  }
  const int32_t TextLeft = KyEditTextOrigin, TextEnd = Now.Width - KyEditRightMargin;
  const int64_t Changed =
      KyEditTextOrigin + Now.VirtualPosition +
      WidthBefore(static_cast<int32_t>(std::min(FUnpaintedFrom, FChars.size() - 1)));
  int64_t Left = std::max<int64_t>(Changed, TextLeft);
  int64_t Right = std::min<int64_t>(std::max(FPainted.TextRight, Now.TextRight), TextEnd);
  const auto CoverCaret = [&Left, &Right](const TShownLook& Look) {
    if (!Look.CaretShown) return;
    Left = std::min<int64_t>(Left, Look.CaretX);
    Right = std::max<int64_t>(Right, int64_t{Look.CaretX} + kCaretStripWidth);
  };
  if (FPainted.CaretX != Now.CaretX || FPainted.CaretShown != Now.CaretShown) {
    CoverCaret(FPainted);
    CoverCaret(Now);
  }
  if (Left >= Right) return;
  InvalidateOnHost({static_cast<int32_t>(Left), 0, static_cast<int32_t>(Right), Now.Height});
  FNarrowPending = true;
}

void TKyCustomEdit::UpdateInputMethodRect(int32_t CaretX) {
  TCustomForm* Form = GetParentForm(this, true);
  if (Form == nullptr || !Form->HandleAllocated()) return;
  const TPoint TopLeft = ClientToScreen({CaretX, 0});
  SetTextInputRect(Form->Handle(), Bounds(TopLeft.X, TopLeft.Y, kCaretStripWidth, Height()));
}

void TKyCustomEdit::CursorUpdateTimeTimer(TObject*) {
  const TRect Strip = CaretStrip();
  FDrawCursor = !FDrawCursor;
  InvalidateOnHost(Strip);
}

// ---- Painting
//
// The text stays inside the area between the margins (4 .. Width - 6, 1 .. Height - 1), so
// that the frame and the margins keep the white fill and the blue frame: it is drawn into the
// kept picture of that area (below) and copied from there, or, for the reference paint,
// through a context clipped to it. A blink, whose paint is clipped to the caret's strip, copies
// or draws only that strip. Selected characters show only while the edit is focused.
void TKyCustomEdit::PaintSkin() {
  // Until this paint ends, nothing is known of what the window shows.
  const bool WasExact = FPaintedExact;
  FPaintedExact = false;
  TCanvas* Surface = Canvas();
  const int32_t W = Width(), H = Height();
  const TRect Client{0, 0, W, H};
  Surface->Brush()->SetColor(BoxColor());
  Surface->FillRect(Client);
  if (W <= 0 || H <= 0) return;
  Surface->Brush()->SetColor(clBlue);
  Surface->FrameRect(Client);

  const TTextChars& Chars = LayOut();
  const int32_t TH = FPaintShortcuts ? FWidths.Height() : FWidths.MeasureHeight();
  const int32_t EndPos = Clamp(ShownCaret(), static_cast<int32_t>(Chars.size()) - 1);
  FVirtualPosition = KyEditVirtualPosition(WidthBefore(EndPos), W);
  const TRect TextArea{KyEditTextOrigin, 1, W - KyEditRightMargin, H - 1};
  if (!PaintTextFromPicture(TextArea, TH, EndPos)) {
    if (HDC TextContext = CreateClippedDC(Surface->Handle(), TextArea)) {
      {
        TCanvasPaintBinding Binding(FTextCanvas, TextContext);
        PaintText(Surface->ClipRect(), TH, EndPos);
      }
      DeleteDC(TextContext);
    }
  }
  const bool IsFocused = Focused();
  const int32_t BandTop = (H - TH) / 2;
  const int32_t CaretX = KyEditCaretX(WidthBefore(EndPos), FVirtualPosition, W);
  if (IsFocused && FDrawCursor) {
    Surface->MoveTo(CaretX, BandTop);
    Surface->LineTo(CaretX, BandTop + TH);
  }
  if (IsFocused) UpdateInputMethodRect(CaretX);
  NotePainted(WasExact);
}

// The kept picture
//
// A key typed at the end of a long text scrolls the view by the new character's width: every
// column of the text area changes, yet each shows what another column showed before. The
// picture of the text area that the last paint drew is kept (the box colour, the cells, the
// band and the underline; never the caret, which is drawn over it afterwards), and a paint
// moves the columns that still hold the same pixels by the scroll's difference, then draws only
// the rest: the columns the move uncovers and those from the first changed character on. A
// blink or a repaint with nothing changed draws no text at all.
//
// Moving is exact because a column of a plain picture (no band, no underline) holds the box
// colour and the ink of the one cell over it, and that ink depends only on the cell's
// character and its place within the cell: each cell is drawn alone, clipped to itself, at a
// whole-pixel offset, on a fill of one colour (the edit has no skin picture or gradient behind
// its text). The cells before the first rewritten entry of the character table keep their
// characters and the widths before them, so they only move with the scroll offset. The picture
// is drawn with the same calls as the back buffer would be, on a surface of the same format, and
// copied as it is. Anything else a plain column depends on (the font, the box and ink colours,
// the size) is compared with what the picture was drawn with; with a selection or a
// composition shown, before or now, the whole text area is drawn again, as every paint drew it
// before. A picture that cannot be kept (a very large edit) leaves the text to be
// drawn straight into the back buffer, as the reference paint always draws it.
//
// Weighed and left: moving the pixels of the back buffer itself. The window's paint erases its
// invalid area first, so the edit would have to move them when the text changes rather than
// when it paints, keep the window's invalid region in step with several changes between two
// paints, and could not tell its own pixels from those of a sibling drawn over it.
namespace {

// A larger text area is drawn straight into the back buffer: the kept picture would cost more
// memory than it saves time (the most a window shows is a few screens of such pixels).
constexpr int64_t kMaxPicturePixels = int64_t{1} << 20;

}  // namespace

bool TKyCustomEdit::PaintTextFromPicture(const TRect& TextArea, int32_t TH, int32_t EndPos) {
  const int32_t W = Width(), H = Height();
  if (!FPaintShortcuts || TextArea.IsEmpty() || W > 32767 || H > 32767 ||
      int64_t{W} * H > kMaxPicturePixels)
    return false;
  TCanvas* Surface = Canvas();
  // A paint that shows nothing of the text area (a blink at the right limit) leaves the picture
  // as it is, for the next paint that shows the text.
  if (IntersectRects(Surface->ClipRect(), TextArea).IsEmpty()) return true;
  if (FPicture.Width() != W || FPicture.Height() != H) {
    FPicture.SetSize(W, H);
    FPictureValid = false;
  }
  const bool Composed = FComposing && !FComposed.empty();
  const int32_t Len = static_cast<int32_t>(FChars.size()) - 1;
  const int32_t StartPos = Clamp(Composed ? ShownCaret() : FModel.Selection().StartPos, Len);
  const TPictureFacts Facts{Font()->Resource(), BoxColor(), TextColor(),
                            !Composed && !(Focused() && StartPos != EndPos)};
  const int64_t Origin = KyEditTextOrigin + int64_t{FVirtualPosition};
  const int64_t TextEnd = Origin + FPrefix[static_cast<size_t>(Len)];
  HDC Picture = FPicture.Canvas()->Handle();

  // The columns drawn again (the edit's coordinates, cut to the text area below): all of them,
  // or those that moving the picture by the scroll's difference cannot give: the ones the move
  // uncovers, and those from the first rewritten cell to where both the old and the new text
  // have ended (right of that, both show the box colour).
  int64_t Redrawn[2][2] = {{TextArea.Left, TextArea.Right}, {0, 0}};
  if (FPictureValid && Facts.Plain && Facts == FPictureFacts) {
    const int64_t Delta = int64_t{FVirtualPosition} - FPictureOrigin;
    const int64_t MovedLeft = TextArea.Left + std::max<int64_t>(Delta, 0);
    const int64_t MovedRight = TextArea.Right + std::min<int64_t>(Delta, 0);
    if (Delta != 0 && MovedLeft < MovedRight)
      BitBlt(Picture, static_cast<int32_t>(MovedLeft), TextArea.Top,
             static_cast<int32_t>(MovedRight - MovedLeft), TextArea.Height(), Picture,
             static_cast<int32_t>(MovedLeft - Delta), TextArea.Top, SRCCOPY);
    Redrawn[0][0] = Delta > 0 ? TextArea.Left : MovedRight;
    Redrawn[0][1] = Delta > 0 ? MovedLeft : TextArea.Right;
    if (FPictureFrom != String::npos) {
      Redrawn[1][0] = Origin + FPrefix[std::min(FPictureFrom, static_cast<size_t>(Len))];
      Redrawn[1][1] = std::max(TextEnd, FPictureTextEnd + Delta);
    }
    // Columns that meet are drawn in one go: a cell on both sides would be drawn twice.
    if (Redrawn[1][0] < Redrawn[1][1] && Redrawn[0][0] <= Redrawn[1][1] &&
        Redrawn[1][0] <= Redrawn[0][1]) {
      Redrawn[0][0] = std::min(Redrawn[0][0], Redrawn[1][0]);
      Redrawn[0][1] = std::max(Redrawn[0][1], Redrawn[1][1]);
      Redrawn[1][0] = Redrawn[1][1] = 0;
    }
  }
  const auto InArea = [&TextArea](int64_t X) {
    return static_cast<int32_t>(std::clamp<int64_t>(X, TextArea.Left, TextArea.Right));
  };
  for (const auto& Columns : Redrawn) {
    const TRect Part{InArea(Columns[0]), TextArea.Top, InArea(Columns[1]), TextArea.Bottom};
    if (Part.IsEmpty()) continue;
    FillRectColor(Picture, Part, Facts.Box);
    if (HDC Context = CreateClippedDC(Picture, Part)) {
      {
        TCanvasPaintBinding Binding(FTextCanvas, Context);
        PaintText(Part, TH, EndPos);
      }
      DeleteDC(Context);
    }
  }
  FPictureFacts = Facts;
  FPictureOrigin = FVirtualPosition;
  FPictureTextEnd = TextEnd;
  FPictureFrom = String::npos;
  FPictureValid = true;
  return BitBlt(Surface->Handle(), TextArea.Left, TextArea.Top, TextArea.Width(), TextArea.Height(),
                Picture, TextArea.Left, TextArea.Top, SRCCOPY);
}

// Cells that miss the repainted area Clip cannot change a shown pixel: each cell's drawing is
// clipped to the cell.
void TKyCustomEdit::PaintText(const TRect& Clip, int32_t TH, int32_t EndPos) {
  TCanvas* Area = &FTextCanvas;
  const int32_t W = Width(), H = Height();
  Area->Font()->Assign(Font());
  const TTextChars& Chars = FChars;
  const int32_t Len = static_cast<int32_t>(Chars.size()) - 1;
  // While composing, the composition stands in place of the selection, which is not shown.
  const bool Composed = FComposing && !FComposed.empty();
  const int32_t StartPos = Clamp(Composed ? ShownCaret() : FModel.Selection().StartPos, Len);
  const int32_t Lo = IntMin(StartPos, EndPos), Hi = IntMax(StartPos, EndPos);
  const bool IsFocused = Focused();
  const int32_t BandTop = (H - TH) / 2;

  const int32_t ShownLeft =
      FPaintShortcuts ? IntMax(Clip.Left, KyEditTextOrigin) : std::numeric_limits<int32_t>::min();
  const int32_t ShownRight = FPaintShortcuts ? IntMin(Clip.Right, W - KyEditRightMargin)
                                             : std::numeric_limits<int32_t>::max();
  const bool Masked = FModel.PassWordChar() != 0;
  const int64_t Origin = KyEditTextOrigin + FVirtualPosition;
  int32_t First = 0;
  if (FPaintShortcuts) {
    // The first cell whose right edge lies right of the shown area's left edge.
    const auto It = std::upper_bound(FPrefix.begin() + 1, FPrefix.end(), ShownLeft - Origin);
    First = static_cast<int32_t>(It - FPrefix.begin()) - 1;
  }
  const TColor Plain = TextColor();  // asked once per paint, not per cell
  // The shown cells in two rows, plain and selected, each drawn with one call; the selection's
  // band goes under the selected cells first. Each cell's drawing is clipped to the cell, so
  // the order of cells does not change a pixel.
  FPlainCells.clear();
  FSelectedCells.clear();
  for (int32_t I = First; I < Len && Origin + FPrefix[static_cast<size_t>(I)] < ShownRight; ++I) {
    const TTextChar& Entry = Chars[static_cast<size_t>(I)];
    const auto X = static_cast<int32_t>(Origin + FPrefix[static_cast<size_t>(I)]);
    const int32_t CellRight = X + Entry.Width;
    const bool SecondHalf = I > 0 && Entry.Width == 0 && KyIsLowSurrogate(Entry.Char) &&
                            KyIsHighSurrogate(Chars[static_cast<size_t>(I) - 1].Char);
    if (CellRight <= ShownLeft || SecondHalf) continue;
    TTextCell Cell{X, CellRight, {Masked ? FModel.PassWordChar() : Entry.Char, 0, 0}};
    if (!Masked && KyIsHighSurrogate(Entry.Char) && I + 1 < Len &&
        KyIsLowSurrogate(Chars[static_cast<size_t>(I) + 1].Char))
      Cell.Text[1] = Chars[static_cast<size_t>(I) + 1].Char;
    const bool Selected = IsFocused && Lo < Hi && Lo <= I && I < Hi;
    (Selected ? FSelectedCells : FPlainCells).push_back(Cell);
  }
  if (!FSelectedCells.empty()) {
    Area->Brush()->SetColor(FSelectColor);
    Area->Brush()->SetStyle(bsSolid);
    Area->FillRect(
        {FSelectedCells.front().Left, BandTop, FSelectedCells.back().Right, BandTop + TH});
  }
  Area->Brush()->SetStyle(bsClear);
  for (const bool Selected : {false, true}) {
    const std::vector<TTextCell>& Cells = Selected ? FSelectedCells : FPlainCells;
    if (Cells.empty()) continue;
    // A font change lets go of the resolved font: change the colour only when it differs.
    const TColor Ink = Selected ? FSelectFontColor : Plain;
    if (Area->Font()->Color() != Ink) Area->Font()->SetColor(Ink);
    if (FPaintShortcuts) {
      DrawTextCells(Area->Handle(), Cells, 1, H - 1);
    } else {
      // The reference: one call per cell, as the text library draws one text.
      for (const TTextCell& Cell : Cells) {
        TRect Box{Cell.Left, 1, Cell.Right, H - 1};
        DrawTextW(Area->Handle(), Cell.Text, -1, Box, kCellFormat);
      }
    }
  }

  if (Composed) {
    // The underline runs under the composition's cells, just below the text's band.
    const int32_t From = Clamp(FModel.SelStart(), Len);
    const int32_t To = Clamp(From + Length(FComposed), Len);
    const int32_t Y = IntMin(BandTop + TH, H - 2);
    Area->Pen()->SetColor(TextColor());
    Area->MoveTo(static_cast<int32_t>(Origin + WidthBefore(From)), Y);
    Area->LineTo(static_cast<int32_t>(Origin + WidthBefore(To)), Y);
  }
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
