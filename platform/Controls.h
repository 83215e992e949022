#pragma once
// Controls: the non-windowed TControl and TGraphicControl, the windowed TWinControl that
// holds the keyboard focus and routes mouse input to its non-windowed children, the control
// canvas, mouse capture and the Mouse object.

#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/MessageReceiver.h"
#include "platform/Messages.h"

class TWinControl;

enum TControlStyleItem : uint8_t {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
  csNeedsBorderPaint,
  csParentBackground,
};
using TControlStyle = TSet<TControlStyleItem>;

// The three kinds of key step: a press of a key, its release, and the character it typed.
enum class TKeyStep : uint8_t { Down, Up, Press };

enum TControlStateItem : uint8_t { csLButtonDown, csClicked, csFocusing, csCreating };
using TControlState = TSet<TControlStateItem>;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                       int32_t X, int32_t Y)>;
using TMouseMoveEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, Char& Key)>;

// A control: bounds within its parent window, text, font, colour, visibility, enabled state,
// and message handling through a replaceable WindowProc.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Every message to the control passes through this procedure; it starts bound to WndProc.
  TWndMethod WindowProc;

  TWinControl* Parent() const { return FParent; }
  // The control as a windowed control, or null: asked at each step of the walks over parents
  // and children, where a dynamic_cast would search the class hierarchy every time.
  virtual const TWinControl* AsWinControl() const { return nullptr; }
  TWinControl* AsWinControl() {
    return const_cast<TWinControl*>(static_cast<const TControl*>(this)->AsWinControl());
  }
  TComponent* GetParentComponent() const override;
  // A windowed component becomes the parent; anything else is no parent for a control.
  void SetParentComponent(TComponent* Value) override;
  // Joins Value's list of child controls (at the front of its z-order) after leaving the
  // former parent's.
  virtual void SetParent(TWinControl* Value);

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  TRect ClientRect() const { return GetClientRect(); }
  virtual TRect GetClientRect() const { return {0, 0, FWidth, FHeight}; }
  int32_t ClientWidth() const { return ClientRect().Width(); }
  int32_t ClientHeight() const { return ClientRect().Height(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return GetEnabled(); }
  virtual bool GetEnabled() const { return FEnabled; }
  // A change sends CM_ENABLEDCHANGED.
  virtual void SetEnabled(bool Value);

  // A change stores the text and then sends CM_TEXTCHANGED synchronously; an equal value does
  // nothing.
  const TCaption& Caption() const { return GetText(); }
  void SetCaption(const TCaption& Value) { SetText(Value); }
  virtual const String& GetText() const { return FText; }
  virtual void SetText(const String& Value);
  const String& Text() const { return GetText(); }

  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }

  // Repaints the control's bounds at the parent window's next paint.
  virtual void Invalidate();
  // Invalidates and paints at once.
  void Repaint();
  void Update();
  // True when the control and every parent up to its form are visible and the form is shown.
  virtual bool IsShowing() const;

  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;
  // Screen position of the control's client (0, 0).
  virtual TPoint ClientOrigin() const;

  // The top and the bottom of the parent's z-order.
  void BringToFront();
  void SendToBack();

  // Builds a message, passes it through WindowProc and returns its Result.
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
  // Delivers Message to this class's handler for its number; classes override it with a switch
  // and call the base class for the rest, which ends in DefaultHandler.
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Handler) { FOnClick = std::move(Handler); }
  TMouseEvent OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent Handler) { FOnMouseDown = std::move(Handler); }
  TMouseEvent OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent Handler) { FOnMouseUp = std::move(Handler); }
  TMouseMoveEvent OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent Handler) { FOnMouseMove = std::move(Handler); }
  TMouseWheelEvent OnMouseWheel() const { return FOnMouseWheel; }
  void SetOnMouseWheel(TMouseWheelEvent Handler) { FOnMouseWheel = std::move(Handler); }
  TNotifyEvent OnMouseEnter() const { return FOnMouseEnter; }
  void SetOnMouseEnter(TNotifyEvent Handler) { FOnMouseEnter = std::move(Handler); }
  TNotifyEvent OnMouseLeave() const { return FOnMouseLeave; }
  void SetOnMouseLeave(TNotifyEvent Handler) { FOnMouseLeave = std::move(Handler); }

  // Fires OnClick.
  virtual void Click();

 protected:
  // The platform's own processing of a message before Dispatch: mouse capture and the click
  // bookkeeping of left presses.
  virtual void WndProc(TMessage& Message);

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  // Fires OnMouseWheel; true when the handler set Handled.
  virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
  // Offers a wheel message that this control did not handle to its parent form.
  virtual void MouseWheelHandler(TMessage& Message);

  // A change of the control's own font: it stops following the parent's and repaints; a
  // windowed control passes the change on to its children.
  virtual void FontChanged();
  // A change of the control's colour, its own or its parent's: sends CM_COLORCHANGED and
  // repaints; a windowed control then passes the change on to its children
  // (CM_PARENTCOLORCHANGED), which take it while ParentColor holds.
  virtual void ColorChanged();

 private:
  void HandleMouseButton(TMessage& Message, TMouseButton Button, bool Down);
  void CMMouseWheel(TMessage& Message);
  void WMMouseWheel(TMessage& Message);
  void CMMouseEnter(TMessage& Message);
  void CMMouseLeave(TMessage& Message);
  void CMParentFontChanged(TMessage& Message);
  void AdoptParentFont();
  void CMParentColorChanged(TMessage& Message);
  void AdoptParentColor();

  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  bool FParentFont = true;
  bool FParentColor = false;
  String FText;
  String FHint;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clWindow;
  TCursor FCursor = crDefault;
  TControlStyle FControlStyle;
  TControlState FControlState;
  TNotifyEvent FOnClick, FOnMouseEnter, FOnMouseLeave;
  TMouseEvent FOnMouseDown, FOnMouseUp;
  TMouseMoveEvent FOnMouseMove;
  TMouseWheelEvent FOnMouseWheel;
};

// The canvas of a control. Outside a paint it draws straight into the parent window's back
// buffer at the control's place.
class TControlCanvas : public TCanvas {
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);
  void FreeHandle() override;

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl = nullptr;
  HDC FOwnDC = nullptr;  // the context this canvas made itself, freed by it
};

// A non-windowed control that paints itself on its own canvas through Paint.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return FCanvas.get(); }
  void Dispatch(TMessage& Message) override;

 protected:
  virtual void Paint() {}

 private:
  void WMPaint(TMessage& Message);
  std::unique_ptr<TControlCanvas> FCanvas;
};

// Interface states of a window: whether focus rectangles and accelerator underlines are hidden.
enum TUIStateItem : uint8_t { uisHideFocus, uisHideAccel };
using TUIState = TSet<TUIStateItem>;

// A control with a window handle: it can hold the keyboard focus and contains child controls,
// to which it routes mouse messages and which it paints. It is its window's receiver.
class TWinControl : public TControl, public TMessageReceiver {
 public:
  explicit TWinControl(TComponent* AOwner);
  using TControl::AsWinControl;
  const TWinControl* AsWinControl() const override { return this; }
  // Deletes the child controls still parented to it, the front-most first, before the
  // component deletes the rest of what it owns.
  ~TWinControl() override;

  // The window handle; made on first use.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }

  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
  // Child controls in z-order, back (0) to front.
  TControl* Controls(int32_t Index) const { return FControls.at(static_cast<size_t>(Index)); }
  // The front-most visible child whose bounds contain P (client coordinates); disabled ones
  // only when AllowDisabled.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled) const;

  // True when this control's window has the keyboard focus.
  virtual bool Focused() const;
  virtual bool CanFocus() const;
  // Gives this control's window the keyboard focus; throws when it is hidden or disabled.
  virtual void SetFocus();
  bool Showing() const { return IsShowing(); }

  // Shows focus rectangles after Tab or the arrow keys and accelerator underlines after Alt.
  void UpdateUIState(Word CharCode);
  TUIState UIState() const { return FUIState; }

  // The key steps: fire OnKeyDown, OnKeyUp and OnKeyPress (after the preview of the dialog
  // scope around the control, see PreviewKey) and answer true when the key ended up 0.
  virtual bool DoKeyDown(TWMKey& Message);
  virtual bool DoKeyUp(TWMKey& Message);
  virtual bool DoKeyPress(TWMKey& Message);

  // The window at which the dialog keys and characters, the key previews and the unhandled
  // wheel of the controls inside it stop: a form.
  virtual bool IsDialogScope() const { return false; }
  // A dialog scope sees the keys of the controls inside it before they do: key down and up
  // the nearest scope's, characters the top-level one's. True when its preview consumed the
  // key; it may delete the control.
  virtual bool PreviewKey(TKeyStep Step, TWMKey& Message);

  TKeyEvent OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent Handler) { FOnKeyDown = std::move(Handler); }
  TKeyEvent OnKeyUp() const { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent Handler) { FOnKeyUp = std::move(Handler); }
  TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent Handler) { FOnKeyPress = std::move(Handler); }

  void Invalidate() override;
  void Dispatch(TMessage& Message) override;

  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // Moves a child within the z-order (used by BringToFront and SendToBack).
  void SetChildOrder(TControl* Child, bool Front);

  // Paints the non-windowed children on DC (the window's own context) within its clip.
  void PaintControls(HDC DC);

 protected:
  void WndProc(TMessage& Message) override;
  virtual void CreateHandle();
  virtual void DestroyHandle();
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(Char& Key);
  // Paints the window's own surface (forms fire OnPaint).
  virtual void PaintWindow(HDC DC);
  void FontChanged() override;
  void ColorChanged() override;

 private:
  // What the window system asks of the window's owner; the input routing lives with the forms.
  void ReceiveMessage(TMessage& Message) override;
  bool ReceiverShowing() const override;
  bool ReceiverEnabled() const override;
  TComponent* ReceiverComponent() override;
  void TrackPointer(TPoint Client) override;
  void PointerLeft() override;
  HWND FocusOnActivation() override;
  HWND TopLevelWindow() override;
  void CloseRequested(bool Blocked) override;

  bool DoKeyStep(TKeyStep Step, TWMKey& Message);
  bool IsControlMouseMessage(TMessage& Message);
  void WMPaint(TMessage& Message);
  void CNKeyDown(TMessage& Message);
  void CNChar(TMessage& Message);
  void WMKeyDown(TMessage& Message);
  void WMKeyUp(TMessage& Message);
  void WMChar(TMessage& Message);

  HWND FHandle = 0;
  std::vector<TControl*> FControls;
  TUIState FUIState = {uisHideFocus, uisHideAccel};
  TKeyEvent FOnKeyDown, FOnKeyUp;
  TKeyPressEvent FOnKeyPress;
};

// The control holding the mouse capture, or null.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The windowed control whose window the handle is, or null.
TWinControl* FindControl(HWND Handle);

// The nearest dialog scope around a control (TopLevel false) or its top-level one (true); the
// control itself when it is such a scope; null when there is none.
TWinControl* DialogScopeOf(TControl* Control, bool TopLevel);

// A control's own part of a key step: unless the control has no standard events, the key
// goes through Handler (the control's KeyDown, KeyUp or KeyPress), which may change or clear
// it. True when it ended up 0. Handler may delete the control.
bool RunOwnKeyStep(const TControl& Control, TWMKey& Message,
                   const std::function<void(Word& Key, TShiftState Shift)>& Handler);

// The top-level window that holds a control's pixels (the control itself when it has no
// parent; null when that is not a windowed control). Rect, given in the control's own
// coordinates, is moved into that window's client coordinates.
TWinControl* OffsetToTopWindow(const TControl* Control, TRect& Rect);

// True when Caption's accelerator character (the one after a single '&') equals CharCode,
// compared without regard to case.
bool IsAccel(Word CharCode, const String& Caption);

// The mouse: whether a wheel is present and its scroll-lines setting.
class TMouse : public TObject {
 public:
  bool WheelPresent() const { return FWheelPresent; }
  void SetWheelPresent(bool Value) { FWheelPresent = Value; }
  int32_t WheelScrollLines() const { return FWheelScrollLines; }
  // Rereads a setting; SPI_GETWHEELSCROLLLINES rereads the wheel's scroll lines.
  void SettingChanged(UINT Setting);
  TPoint CursorPos() const;
  TControl* Capture() const { return GetCaptureControl(); }
  // While a press is delivered: how many presses of the same button, close together in time
  // and place, its series holds so far (1 a single click, 2 the second press of a double
  // click, 3 a triple click). A control that selects words on a double click and the line on
  // a triple click reads it in MouseDown; at any other time it holds the last press's count.
  int32_t ClickCount() const;
  void SetClickCount(int32_t Value);

 private:
  bool FWheelPresent = false;
  int32_t FWheelScrollLines = 3;
};

TMouse* Mouse();
