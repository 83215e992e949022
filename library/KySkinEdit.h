#pragma once
// The skin edit box: one line of text in a white box with a blue frame, a selection with an
// anchor end and a caret end, keyboard and mouse editing, clipboard cut, copy and paste, a
// maximum length, a password mode, horizontal scrolling and a blinking caret.
//
// PassWordChar is spelled as the library has always spelled it.

#include <memory>
#include <unordered_map>
#include <vector>

#include "library/KyEditModel.h"
#include "library/KySkinEngine.h"
#include "library/KyTimer.h"
#include "platform/Gdi.h"

// One entry of the character table: a code unit and the width of its cell in pixels. The
// first unit of a surrogate pair holds the pair's width and the second unit 0, so that the
// pair is one cell; the table's last entry is #0 with width 0.
struct TTextChar {
  ::Char Char = 0;  // the field keeps the name of its type, as the record always had it
  int32_t Width = 0;
};
using TTextChars = std::vector<TTextChar>;

// ---- Rules of the text and its layout, shared by input and painting

// The text starts 4 pixels in when not scrolled; Width - 6 is its right limit.
inline constexpr int32_t KyEditTextOrigin = 4;
inline constexpr int32_t KyEditRightMargin = 6;

// The scroll offset that keeps the caret end in view, from the widths of the characters before
// the caret end: 0, or enough to bring the caret to the right limit Width - 6, counting the
// text origin, so that the character before the caret is shown whole.
int32_t KyEditVirtualPosition(int64_t WidthBeforeCaret, int32_t Width);
// The caret's x: the origin 4 + VirtualPosition plus the widths before the caret end, drawn at
// Width - 5 when that lies beyond Width - 6.
int32_t KyEditCaretX(int64_t WidthBeforeCaret, int32_t VirtualPosition, int32_t Width);
// The text position under X, or -1 when X lies at or left of the text origin. A hit on a
// character gives the position after it (after the whole pair for a surrogate pair); X right
// of the text gives its end.
int32_t KyEditHitTest(const TTextChars& Chars, int32_t VirtualPosition, int32_t X);

// Widths of characters in one font, measured once: the cache is keyed by the font's identity
// and empties itself when it is asked about another font.
class TKyCharWidths {
 public:
  TKyCharWidths();
  ~TKyCharWidths();
  // Makes Font the font that the following questions are about; another font than the last
  // one empties the cache.
  // Returns true when that emptied the cache.
  bool UseFont(const TFont* Font);
  // The width of the one-character string C (or of the pair C, Low when Low is not 0) in the
  // font in use, from the cache.
  int32_t Width(Char C, Char Low = 0);
  // The same width, measured anew.
  int32_t Measure(Char C, Char Low = 0);
  // The height of "yY" in the font in use: measured once, or anew.
  int32_t Height();
  int32_t MeasureHeight();
  // Forgets every width, so that the next question measures again.
  void Clear();

 private:
  std::unique_ptr<TCanvas> FCanvas;              // measures in the font last asked about
  std::shared_ptr<FontResource> FFont;           // the identity the widths belong to
  std::vector<int32_t> FBasic;                   // code units below 0x3000, -1 while unmeasured
  std::unordered_map<char32_t, int32_t> FOther;  // the rest, by code point
  int32_t FHeight = -1;
};

// The edit box as a control: messages, the caret timer, the clipboard, the hit test and
// painting. Its text, selection and editing rules are its model's (library/KyEditModel.h); the
// control's text is the model's text, written through SetText as every control's text is.
class TKyCustomEdit : public TKySkinControl, private TKyEditModelOwner {
 public:
  // 120 x 21 at (0, 0) with the I-beam cursor; the blink timer (owned, 400 ms) is off until
  // the edit joins an engine or gets the focus.
  explicit TKyCustomEdit(TComponent* AOwner);
  ~TKyCustomEdit() override;

  Char PassWordChar() const { return FModel.PassWordChar(); }
  // A new value repaints the control.
  virtual void SetPassWordChar(Char Value);
  bool ReadOnly() const { return FModel.ReadOnly(); }
  // A read-only edit composes nothing: a composition under way is dropped.
  virtual void SetReadOnly(bool Value);
  int32_t MaxLength() const { return FModel.MaxLength(); }
  // Cuts a longer text at once (before a surrogate pair that would be split), without calling
  // Change or repainting; 0 or less removes the limit.
  virtual void SetMaxLength(int32_t Value);
  TColor SelectColor() const { return FSelectColor; }
  // Stores only; the next paint shows it.
  virtual void SetSelectColor(TColor Value) { FSelectColor = Value; }
  TColor SelectFontColor() const { return FSelectFontColor; }
  virtual void SetSelectFontColor(TColor Value) { FSelectFontColor = Value; }

  // The control's text is the model's. Writing an equal text does nothing; another text is
  // stored and CM_TEXTCHANGED follows at once, which applies the maximum length and repaints.
  const String& GetText() const override { return FModel.Text(); }
  void SetText(const String& Value) override;

  // The lower end of the selection and its length, in code units.
  virtual int32_t GetSelStart() const;
  virtual int32_t GetSelLength() const;
  virtual String GetSelText() const;
  int32_t SelStart() const { return GetSelStart(); }
  int32_t SelLength() const { return GetSelLength(); }
  String SelText() const { return GetSelText(); }
  // A position outside the text is ignored; otherwise the selection collapses to it.
  virtual void SetSelStart(int32_t Value);
  // Moves the caret end to StartPos + Value, clamped to the text.
  virtual void SetSelLength(int32_t Value);
  // Replaces the selection with Value, calls Change, and leaves the inserted text selected.
  virtual void SetSelText(const String& Value);
  const TTextSelection& Selection() const { return FModel.Selection(); }

  // Both do nothing, as they always have.
  virtual void Clear();
  void ClearSelection();
  // Puts the selection on the clipboard, an empty one too.
  void CopyToClipboard();
  // Copy, delete the selection, call Change, repaint; also in a read-only edit.
  void CutToClipboard();
  // Replace the selection with the clipboard's text, call Change, caret after it, repaint;
  // also in a read-only edit.
  void PasteFromClipboard();
  // Selects the whole text and repaints; nothing while disabled.
  void SelectAll();

  // The change event: called after every edit of the text by the user or by the editing
  // methods (also when the text came out unchanged), never for a write of Text.
  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Handler) { FOnChange = std::move(Handler); }

  // An input method's composition under way: shown in place of the selection, underlined,
  // with the caret at its cursor; the text and the selection stay as they are until it is
  // committed (the committed text comes as typed characters). Never in a password or
  // read-only edit.
  bool Composing() const { return FComposing; }
  const String& Composition() const { return FComposed; }
  int32_t CompositionCursor() const { return FComposedCursor; }

  // The scroll offset the last paint used (0 or negative).
  int32_t VirtualPosition() const { return FVirtualPosition; }
  bool CaretPhase() const { return FDrawCursor; }
  TKyTimer* CaretTimer() const { return FCursorUpdateTime; }

  // Paints measure every character and draw every cell straight into the back buffer when
  // this is false, as a reference for comparisons and benchmarks; when true they keep a
  // picture of the text area and redraw only what changed. The pixels are the same either way.
  void SetPaintShortcuts(bool Value);
  bool PaintShortcuts() const { return FPaintShortcuts; }

  // The character table of the current text in the edit's font.
  TTextChars BuildChars() { return LayOut(); }

  void SetControlEngine(TKyControlEngine* Value) override;
  // Also notes that the next paint covers the whole edit.
  void Invalidate() override;
  void PaintSkin() override;
  void HandleKeyMessage(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

 protected:
  virtual void Change();
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

  // For classes built on the edit: the model, a replacement as it was stored (before Change
  // runs), the text position under X, and the colours of the box and its text.
  TKyEditModel& Model() { return FModel; }
  virtual void TextReplaced(const TKyEditReplacement& Replacement);
  int32_t PositionAt(int32_t X);
  virtual TColor BoxColor() const { return clWhite; }
  virtual TColor TextColor() const { return Font()->Color(); }
  // Only the events of a key-down or a move (OnKeyDown, OnMouseMove), for classes that act on
  // the key or the move themselves instead of the classic table.
  void FireKeyDownEvent(Word& Key, TShiftState Shift) { TKySkinControl::KeyDown(Key, Shift); }
  void FireMouseMoveEvent(TShiftState Shift, int32_t X, int32_t Y) {
    TKySkinControl::MouseMove(Shift, X, Y);
  }
  // Places the selection, repainting the control when it moved.
  void Select(TTextSelection Value);
  // Repaints what an edit of the text (and the selection placed with it) changed since the
  // last paint: only the columns that differ when nothing else changed, else the whole control.
  void InvalidateEdited();
  // The text change handler: the inherited handling, the maximum length, a repaint.
  virtual void CMTextChanged(TMessage& Message);
  // True while the model's own edit writes the text (so not a program's write of Text).
  bool ModelWriting() const { return FModelWriting; }

 private:
  // TKyEditModelOwner: the model's writes, replacements and change events.
  bool WriteText(const String& Text) override;
  bool TextWrittenInPlace() override;
  void Replaced(const TKyEditReplacement& Replacement) override { TextReplaced(Replacement); }
  bool Changed() override;

  void ApplyMaxLength(const String& S);
  // The input method's messages, and the end of a composition that the edit decides itself
  // (focus leaving, a click): what was composed is typed, and the input method forgets it.
  void WMImeStartComposition(TMessage& Message);
  void WMImeComposition(TMessage& Message);
  void WMImeEndComposition(TMessage& Message);
  bool AcceptsComposition() const;
  // False when typing the composition deleted the edit.
  bool KeepComposition();
  void DropComposition();
  // The input method on while this edit has the focus, unless it is a password box.
  void OpenInputMethodForFocus(bool Focused);
  HWND FormHandle() const;
  // The text as shown: the composition in place of the selection while composing.
  const String& ShownText();
  // The caret end within ShownText.
  int32_t ShownCaret() const;
  void CMWantSpecialKey(TMessage& Message);
  void CMMouseLeave(TMessage& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);
  void CursorUpdateTimeTimer(TObject* Sender);
  // The caret strip in the edit's coordinates, for the current EndPos and scroll offset.
  TRect CaretStrip();
  // Invalidates a rectangle of the edit on its host window, when there is one.
  void InvalidateOnHost(TRect R);

  // What a paint shows, as far as deciding what an edit changed on the screen needs it.
  struct TShownLook {
    int32_t Width = 0, Height = 0;
    TColor Box = clNone, Ink = clNone;
    std::shared_ptr<FontResource> Font;
    Char Mask = 0;
    int32_t VirtualPosition = 0;
    int32_t CaretEnd = 0;  // the caret end within the shown text
    int32_t CaretX = 0;
    bool CaretShown = false;
    bool Plain = false;     // neither a selection band nor a composition shows
    int64_t TextRight = 0;  // where the last cell ends
  };
  // The look of the current state, laying the text out first or as last laid out.
  TShownLook CurrentLook();
  TShownLook LaidOutLook();
  // Everything but the text cells and the caret is the same in both looks.
  static bool SameGround(const TShownLook& A, const TShownLook& B);
  // Called at the end of every paint: the paint's look becomes the one compared against.
  void NotePainted(bool WasExact);
  // The selection or the text changed without a repaint of their own, as the classic
  // properties do: the window may now lag behind the state until a whole repaint.
  void NoteUnpaintedChange();
  // After a model's edit: repaints what it changed if it wrote the text, notes a moved selection
  // otherwise.
  void AfterModelEdit(uint64_t WritesBefore, TTextSelection SelectionBefore);
  // Tells the input method where the caret is, while the edit has the focus.
  void UpdateInputMethodRect(int32_t CaretX);
  int32_t CharWidth(Char C, Char Low);
  // Draws the text, the selection band and the composition underline on the text canvas, for
  // the repainted area Clip, text of height TextHeight and the caret end at CaretEnd.
  void PaintText(const TRect& Clip, int32_t TextHeight, int32_t CaretEnd);
  // Brings the kept picture of the text area up to date and copies it into the paint's context;
  // false, with nothing copied, when the text area is to be drawn straight into it instead.
  bool PaintTextFromPicture(const TRect& TextArea, int32_t TextHeight, int32_t CaretEnd);
  // Brings the character table and its sums up to date with the text, the font and the
  // password character: from the first changed code unit on, or whole without shortcuts.
  const TTextChars& LayOut();
  // The widths of the characters before position P (within the text), after LayOut.
  int64_t WidthBefore(int32_t P) const { return FPrefix[static_cast<size_t>(P)]; }

  TKyEditModel FModel{this};  // the text, the selection, the limits and the editing rules
  TNotifyEvent FOnChange;
  TColor FSelectColor = clHighlight;
  int32_t FVirtualPosition = 0;  // written by paints only
  TColor FSelectFontColor = clWhite;
  bool FLockChange = false;               // the text write of the maximum length is under way
  bool FModelWriting = false;             // the model's write is under way
  bool FIsMouseDown = false;              // a left press has not been released yet
  TKyTimer* FCursorUpdateTime = nullptr;  // owned through the component chain
  bool FDrawCursor = true;

  bool FPaintShortcuts = true;
  TKyCharWidths FWidths;
  TTextChars FChars;             // the character table of the shown text at the last layout
  std::vector<int64_t> FPrefix;  // FPrefix[i]: the widths of entries 0 .. i - 1
  Char FLaidOutMask = 0;         // the password character of the last layout
  bool FLaidOutValid = false;
  size_t FLaidOutComposedAt = String::npos;  // where a composition stood at the last layout
  TCanvas FTextCanvas;  // bound, while painting, to a context clipped to the text area

  // What the kept picture shows besides the text: a paint may move the picture's columns only
  // when all of it is as it was. Plain: neither a selection band nor a composition is shown,
  // so that each column holds the box colour and the ink of the one cell over it.
  struct TPictureFacts {
    std::shared_ptr<FontResource> Font;
    TColor Box = clNone;
    TColor Ink = clNone;
    bool Plain = false;
    bool operator==(const TPictureFacts&) const = default;
  };
  TBitmap FPicture;  // the text area (the edit's coordinates) as the last paint drew it
  TPictureFacts FPictureFacts;
  bool FPictureValid = false;
  int32_t FPictureOrigin = 0;   // the scroll offset it was drawn at
  int64_t FPictureTextEnd = 0;  // where its text ended, in the edit's coordinates
  // The first entry of the character table that a layout rewrote since it was drawn.
  size_t FPictureFrom = String::npos;
  std::vector<TTextCell> FPlainCells;  // the cells a paint draws, kept for their storage
  std::vector<TTextCell> FSelectedCells;

  TShownLook FPainted;          // the look of the last paint
  bool FPaintedExact = false;   // the window shows FPainted's look wherever it shows the edit
  bool FWholePending = false;   // the whole edit was invalidated since the last paint
  bool FNarrowPending = false;  // part of it was invalidated for an edit since the last paint
  size_t FUnpaintedFrom = String::npos;  // the first code unit laid out anew since the last paint
  uint64_t FTextWrites = 0;  // text changes handled, to tell whether a model's edit wrote

  bool FComposing = false;
  String FComposed;                 // the composition as the input method last reported it
  int32_t FComposedCursor = 0;      // its cursor, in code units of FComposed
  String FShown;                    // the text with the composition in place, while composing
  bool FClosedInputMethod = false;  // this edit turned the input method off (a password box)
};

// Registers TKyCustomEdit with form streaming (platform/Streaming.h); returns true. Every program
// that includes this header calls it as it starts, which also links the registration in from
// the static library when a form file is the only place that names the class.
bool KyRegisterSkinEditStreaming();
inline const bool KySkinEditStreamed = KyRegisterSkinEditStreaming();
