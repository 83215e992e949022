#pragma once
// Windowless controls and the engine that hooks their host window. A windowless control lives
// inside its host, which paints it and feeds it the mouse; the engine supplies the rest:
// keys, dialog keys, focus notifications and the wheel, routed to the active control (the
// wheel to the control under the pointer).
//
// Some names here are spelled as the library has always spelled them (TagretControl,
// LockMsgToTargControl); applications use them, so they stay.

#include <memory>

#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

class TKyControlEngine;
struct TKyEngineHook;

// The base of every windowless control: its own canvas, painting through PaintSkin, attachment
// to an engine with the parent rule (an attached control's parent is the engine's host), key
// handling with Tab navigation, and focus transfer on a mouse press.
class TKySkinControl : public TControl {
 public:
  explicit TKySkinControl(TComponent* AOwner);
  // Releases the mouse capture if this control holds it, and leaves its engine.
  // NOLINTNEXTLINE(bugprone-exception-escape): see the definition.
  ~TKySkinControl() override;

  TKyControlEngine* ControlEngine() const { return FControlEngine; }
  // Attaches the control to Value (null: detaches it, keeping its parent). A control without
  // a parent gets Value's host as parent; a control whose parent is another window throws
  // "Control's Parent must as same as ControlEngine's TagretControl". Joins Value's list at
  // the front.
  virtual void SetControlEngine(TKyControlEngine* Value);
  TCanvas* Canvas() const { return FCanvas.get(); }

  // Paints the control on Canvas, which is bound to the paint's device context. The base
  // control is a red rectangle.
  virtual void PaintSkin();
  // One keyboard message that the engine routes to the control while it is active: the keys,
  // the dialog keys and the input method's composition (WM_IME_STARTCOMPOSITION,
  // WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION), which the base control passes to the host.
  virtual void HandleKeyMessage(TMessage& Message);
  // True when the engine's host has the keyboard focus and this is the active control.
  virtual bool Focused() const;
  // Gives the host the keyboard focus and makes this the active control, as a press on it
  // does but without the mouse event. Nothing for a control outside its engine's list.
  void SetFocus();

  // The key events, fired by KeyDown, KeyUp and KeyPress after the control has acted.
  TKeyEvent OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent Handler) { FOnKeyDown = std::move(Handler); }
  TKeyEvent OnKeyUp() const { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent Handler) { FOnKeyUp = std::move(Handler); }
  TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent Handler) { FOnKeyPress = std::move(Handler); }

  // Throws the parent-rule exception, leaving the parent as it was, when the control is
  // attached and Value is neither null nor the engine's host.
  void SetParent(TWinControl* Value) override;
  // The platform's z-order change, kept in step with the engine's list.
  void BringToFront();
  void SendToBack();

  void Dispatch(TMessage& Message) override;

 protected:
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(Char& Key);
  // Makes this control the engine's active control (kill the old one's focus, change, set
  // this one's) and then fires OnMouseDown; a press on the active control does neither.
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  // MouseMove, MouseUp and DoMouseWheel are the platform's own.

  // Message handlers; descendants handle the same numbers in their Dispatch and call these.
  void WMPaint(TMessage& Message);
  void WMMouseWheel(TMessage& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);

  // An engine that is deleted is forgotten, also by a control whose attach failed (it refers
  // to the engine without being in its list).
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool DispatchKeyDown(TWMKey& Message);
  bool DispatchKeyUp(TWMKey& Message);
  bool DispatchKey(TKeyStep Step, TWMKey& Message);
  bool DispatchKeyPress(TWMKey& Message);
  // Hands a key the control did not consume to the host's own procedure, once. The control
  // may be gone by then (its key events may delete it), so the engine is passed in.
  static void PassToHost(const TComponentRef<TKyControlEngine>& Engine, TMessage& Message);
  void TabToNextControl();
  // The focus transfer of a press: false when it deleted this control.
  bool BecomeActive();
  bool InEngineList() const;
  void ClickOnDialogChar(TMessage& Message);

  std::unique_ptr<TControlCanvas> FCanvas;
  TKyControlEngine* FControlEngine = nullptr;  // not owned
  TKeyPressEvent FOnKeyPress;
  TKeyEvent FOnKeyDown;
  TKeyEvent FOnKeyUp;
  bool FTabStop = false;  // Tab leaves the control only while this is false
};

// The engine of one host window: it installs EngineWndProc in front of the host's window
// procedure, keeps the attached controls back (index 0) to front, and the active control.
class TKyControlEngine : public TComponent {
 public:
  explicit TKyControlEngine(TComponent* AOwner);
  // Gives the host its procedure back and detaches every control (they keep their parent).
  ~TKyControlEngine() override;

  TWinControl* TagretControl() const { return FTagretControl; }
  // Unhooks the current host (restoring its procedure) and hooks Value. The control list and
  // the active control stay as they are.
  void SetTagretControl(TWinControl* Value);

  // The front-most attached control whose bounds contain p (host-client coordinates; right
  // and bottom edges outside), whatever its visibility; null when none does.
  TKySkinControl* FindControlAtPoint(TPoint p) const;

  // The procedure installed in the host. Routes focus, key, wheel and special-key messages to
  // the controls and passes the rest on to the host's own procedure. The controls' handlers
  // may delete or unhook the engine; a message that goes on after them then takes the road
  // the engine replaced.
  virtual void EngineWndProc(TMessage& Message);

  // While true the engine routes nothing and passes every message to the host's procedure.
  bool LockMsgToTargControl = false;

  // The attached controls, back to front (the Tab order).
  const TList<TKySkinControl*>& Controls() const { return FControls; }
  TKySkinControl* ActiveControl() const { return FActiveControl; }

  // The list and the active control change only through these, which the controls call as
  // they attach and leave, change their z-order, take a press or pass the focus on with Tab.
  // They only record: the focus messages are the caller's to send.
  void AddControl(TKySkinControl* Control);  // at the front
  // The one way a control leaves: out of the list and no longer active.
  void RemoveControl(TKySkinControl* Control);
  bool HasControl(const TKySkinControl* Control) const;
  void BringControlToFront(TKySkinControl* Control);
  void SendControlToBack(TKySkinControl* Control);
  void SetActiveControl(TKySkinControl* Control) { FActiveControl = Control; }

 protected:
  // A host that is deleted is forgotten: nothing is passed on or routed afterwards.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void PassOn(TMessage& Message);
  // Passes on a message after a call-out that may have deleted or unhooked this engine.
  static void PassOnAfterCallOut(const std::shared_ptr<TKyEngineHook>& Hook, TMessage& Message);
  void Unhook();
  void RouteWheel(TMessage& Message);

  TWinControl* FTagretControl = nullptr;
  TList<TKySkinControl*> FControls;
  TWndMethod FOldWndProc;
  TKySkinControl* FActiveControl = nullptr;
  std::shared_ptr<TKyEngineHook> FHook;  // what the host's procedure calls; null while unhosted
};

// Registers TKySkinControl and TKyControlEngine with form streaming (platform/Streaming.h); returns
// true. Every program that includes this header calls it as it starts, which also links the
// registration in from the static library when a form file is the only place that names the class.
bool KyRegisterSkinEngineStreaming();
inline const bool KySkinEngineStreamed = KyRegisterSkinEngineStreaming();
