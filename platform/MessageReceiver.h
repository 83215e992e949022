#pragma once
// What the window system needs of a window's owner. The window system keeps windows, their
// pixels, the queue and the input targets; it does not know controls or forms. A windowed
// control is a receiver: the window system hands it messages, asks whether it is on screen,
// and leaves the routing of input among the owner's controls and forms to it.

#include "platform/Classes.h"
#include "platform/Messages.h"

class TMessageReceiver {
 public:
  // Runs the message through the owner's procedure. The owner, its window and anything else
  // may be gone afterwards.
  virtual void ReceiveMessage(TMessage& Message) = 0;
  // Only a showing window is painted.
  virtual bool ReceiverShowing() const = 0;
  // A window whose owner is disabled takes no pointer input.
  virtual bool ReceiverEnabled() const = 0;
  // The component behind the receiver: its life says whether the owner survived a call out,
  // and a report of what a handler threw names it.
  virtual TComponent* ReceiverComponent() = 0;

  // ---- Input routing among the owner's controls and forms, which only the owner knows.
  // The pointer is at Client (a move or a press): the control under it becomes the hover one.
  virtual void TrackPointer(TPoint Client) = 0;
  // The pointer left this native window.
  virtual void PointerLeft() = 0;
  // The window that takes the keyboard focus when the desktop activates this one.
  virtual HWND FocusOnActivation() = 0;
  // The window of the top-level form that this window belongs to, or 0 outside any form:
  // accelerator characters go there, and its deactivation takes the focus away.
  virtual HWND TopLevelWindow() = 0;
  // The desktop asks to close the window; Blocked while a modal form takes the input.
  virtual void CloseRequested(bool Blocked) = 0;

 protected:
  ~TMessageReceiver() = default;
};
