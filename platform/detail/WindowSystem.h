#pragma once
// The window table, the posted-message queue of the main thread, the keyboard focus, the
// paint cycle and the translation of raw input into messages.

#include <cairo.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Controls.h"
#include "platform/detail/Backend.h"

class TCustomForm;

struct WindowRecord {
  HWND Handle = 0;
  TWinControl* Control = nullptr;  // a control's window
  TWndMethod Method;               // a hidden window's procedure
  bool Native = false;             // the backend has a window for it
  cairo_surface_t* BackBuffer = nullptr;
  cairo_region_t* Invalid = nullptr;
  std::vector<TRect> LastPresented;
};

class WindowSystem {
 public:
  static WindowSystem& Instance();

  Backend* CurrentBackend();
  // Sets the backend (owned from then on); Application->Initialize or a test chooses it.
  void SetBackend(Backend* NewBackend);
  bool HasBackend() const { return FBackend != nullptr; }

  HWND RegisterControl(TWinControl* Control);
  HWND RegisterHidden(TWndMethod Method);
  void Unregister(HWND Window);
  // Main thread: the record, or null.
  WindowRecord* Find(HWND Window);
  bool Exists(HWND Window);
  void CreateNative(HWND Window, const NativeWindowParams& Params);
  void ResizeBackBuffer(WindowRecord& Record, int32_t Width, int32_t Height);

  static constexpr size_t kPostedLimit = 10000;
  bool Post(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Any thread. Like Post, but outside the limit of posted messages: for the platform's own
  // notifications, which a queue filled by the program's posts must not hold back. A sender
  // keeps at most one such message waiting, so the queue stays bounded.
  bool PostOutsideLimit(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Any thread. Like Post, but a loop sleeping in Wait is not woken for the message.
  bool PostWithoutWaking(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Queues input translated from the window system, in order with posted messages.
  void QueueInput(std::function<void()> Input);
  size_t PendingCount();
  // Delivers the oldest queued item; false when the queue is empty.
  bool DeliverOne();
  // Main thread. True when the item last delivered and the oldest one queued were both posted
  // without waking: a run of such messages, all queued before anything that the backend could
  // add now, so a loop delivers the next one without pumping the backend first.
  bool InRunOfMessagesWithoutWaking();
  // Sends a message to a window's procedure at once.
  LRESULT Send(HWND Window, TMessage& Message);
  // Pumps the backend, delivers everything, paints; repeats until nothing is left.
  void ProcessUntilIdle();
  // Wakes a loop that sleeps in Wait.
  void WakeUp() {
    FWakeRequested.store(true);
    Wake();
  }
  // Blocks until the backend or a post has something, or the timeout passes (-1: none).
  void Wait(int TimeoutMs);
  // True while a loop sleeps (or is about to sleep) in Wait. Any thread.
  bool Sleeping() const { return FSleeping.load(); }

  void Invalidate(HWND Window, const TRect* Rect);
  // Paints every window with an invalid region and presents the painted rectangles.
  void PaintAll();

  HWND Focus() const { return FFocus; }
  // Moves the keyboard focus, sending WM_KILLFOCUS and WM_SETFOCUS.
  void SetFocus(HWND Window);

  // Modal forms: input to other forms is dropped while one is open.
  void PushModal(HWND Window) { FModal.push_back(Window); }
  void PopModal(HWND Window) { std::erase(FModal, Window); }
  bool HasModal() const { return !FModal.empty(); }
  bool AcceptsInput(HWND Window) const { return FModal.empty() || FModal.back() == Window; }
  // The modal form that takes the input, or 0.
  HWND ModalWindow() const { return FModal.empty() ? 0 : FModal.back(); }

  // The control under the pointer, for enter and leave notifications.
  TControl* HoverControl() const { return FHover; }
  void SetHoverControl(TControl* Control) { FHover = Control; }
  void ForgetControl(TControl* Control);

 private:
  WindowSystem();
  struct QueuedItem {
    HWND Window = 0;
    TMessage Message;
    std::function<void()> Input;
    bool Counted = false;        // one of the posted messages that the limit counts
    bool WithoutWaking = false;  // posted by PostWithoutWaking
  };
  bool Enqueue(HWND Window, const TMessage& Message, bool Counted, bool WakeLoop = true);
  void Wake();
  // A post wakes the loop only when it sleeps (or is about to): one system call saved a post.
  void WakeIfSleeping();
  void DeliverMessage(HWND Window, TMessage& Message);
  // A control's window goes through its WindowProc, a hidden window to its method.
  static void CallProcedure(WindowRecord& Record, TMessage& Message);

  Backend* FBackend = nullptr;
  std::mutex FLock;  // guards the queue, the posted count and the window table
  std::deque<QueuedItem> FQueue;
  size_t FPostedCount = 0;
  std::unordered_map<HWND, WindowRecord> FWindows;
  HWND FNextHandle = 0x1000;
  // A loop with a backend descriptor to watch sleeps in poll and is woken through the eventfd;
  // without one (offscreen, or a backend that cannot give its descriptor) it sleeps on a futex
  // on FWakeSerial, which the kernel wakes faster than a poll.
  int FWakeDescriptor = -1;
  std::atomic<uint32_t> FWakeSerial{0};
  std::atomic<bool> FSleepsOnFutex{false};  // how the current or last Wait sleeps
  std::atomic<bool> FSleeping{false};       // the main thread waits in Wait
  std::atomic<bool> FWakeRequested{false};  // WakeUp was called since the last Wait
  bool FDeliveredWithoutWaking = false;     // main thread: the item last delivered was posted so
  HWND FFocus = 0;
  std::vector<HWND> FModal;
  TControl* FHover = nullptr;
};

// Raw input from a backend, translated into the platform's messages. Each call queues the
// work, in order with posted messages.
namespace Input {
// Client coordinates of Window.
void MouseMove(HWND Window, TPoint Client);
void MouseButton(HWND Window, TPoint Client, TMouseButton Button, bool Down);
// Delta in 120ths of a notch, positive away from the user.
void MouseWheel(HWND Window, TPoint Client, int32_t Delta);
void MouseLeave(HWND Window);
// A key of the focused window. Repeat marks an auto-repeated press.
void Key(Word VirtualKey, uint32_t ScanCode, bool Extended, bool Down, bool Repeat);
// Text typed or composed, to the focused window: one WM_CHAR per UTF-16 code unit.
void Text(const String& Text);
void WindowFocus(HWND Window, bool Gained);
void WindowClose(HWND Window);
void WindowExposed(HWND Window);
// The key-state table: true while the key is down.
bool IsKeyDown(Word VirtualKey);
bool IsKeyToggled(Word VirtualKey);
void ResetKeyStates();
}  // namespace Input
