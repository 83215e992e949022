#pragma once
// The timer service: one process-wide manager drives every timer object from one periodic
// multimedia timer, firing unsynchronised timers on the timer's own thread and synchronised
// ones on the main thread; TKyTimer wraps one timer object as an ownable component.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "library/KyTimerObject.h"
#include "platform/Classes.h"
#include "platform/Messages.h"
#include "platform/MmSystem.h"

// Posted to the manager's hidden window, both parameters 0, once per multimedia tick.
inline constexpr UINT WM_KYTIMERTICK = WM_USER + 101;  // 1125

// Owns every timer object and the one list lock that all passes, additions and deletions
// take. The lock may be entered again by the thread that holds it, so a handler may add or
// delete timers during a pass; a handler must not wait for the other thread.
class TKyTimerMgr : public TObject {
 public:
  // Makes the list and a hidden window owned by the calling thread (whose message loop then
  // runs the synchronised passes), and starts the periodic timer at the finest period the
  // system offers. Without a periodic timer the manager works but no timer ever fires.
  TKyTimerMgr();
  // Destroys the hidden window, stops the periodic timer (waiting for a tick in progress),
  // then frees every timer object and the list. Must not run inside a pass of this manager.
  // NOLINTNEXTLINE(bugprone-exception-escape): see the definition.
  ~TKyTimerMgr() override;
  TKyTimerMgr(const TKyTimerMgr&) = delete;
  TKyTimerMgr& operator=(const TKyTimerMgr&) = delete;

  // Appends a new timer object with the defaults of TKyTimerObject and returns it; the
  // manager keeps ownership. Any thread.
  TKyTimerObject* AddTimer();
  // Frees the first listed entry equal to TimerObject and removes it; an object that is not
  // listed is left alone. Inside a pass on the calling thread the object stops firing at
  // once and is freed when the pass ends. Any thread.
  void DeleteTimer(TKyTimerObject* TimerObject);
  // One multimedia tick: the unsynchronised pass on the calling thread, then one timer
  // message to the hidden window, whatever the outcome of earlier posts. The message wakes
  // the main thread's loop only when the main thread has something to do at once (see Tick).
  virtual void Tick();

  // The listed timer objects in pass order, without those waiting to be freed.
  std::vector<TKyTimerObject*> Timers() const;
  HWND Handle() const { return FHwnd; }
  Integer TimerRes() const { return FTimerRes; }
  Integer TimerID() const { return FTimerID; }
  // Distinguishes this manager from every other of the process, also one at the same address.
  uint64_t Serial() const { return FSerial; }

 protected:
  bool StartTimer();
  void StopTimer();
  void ClearTimers();
  // One pass over the timers of one kind (Sync: the synchronised ones) with one counter
  // reading. A handler's exception goes to Application->HandleException with the manager as
  // Sender and the pass goes on. The unsynchronised pass returns whether the main thread's
  // pass could fire a timer now: a synchronised timer is due, or a handler ran (which may have
  // made one due); the synchronised pass returns false.
  bool ProcessTimers(bool Sync);
  void WndProc(TMessage& Message);

 private:
  friend class TKyTimerObject;

  // ProcessTimers for one kind, with the kind a constant of the walk.
  template <bool Sync>
  bool ProcessTimersOf();
  // Frees the objects deleted during the pass that is ending. List lock held.
  void FreePendingDeletes(TList<TKyTimerObject*>& List);
  // Reads what decides whether each listed object is due into the due arrays. List lock held.
  void LoadDueState(const TList<TKyTimerObject*>& List);
  // Removes the due state of the object at Index, which has just left the list. List lock held.
  void EraseDueState(int32_t Index);
  // The fire step of an object whose tick step began a firing, with the handler the pass read,
  // inside the exception guard. List lock held.
  void Fire(TKyTimerObject* TimerObject, const TNotifyEvent* Handler);
  // Takes a handler that SetOnTimer replaced: freed now when no pass runs, otherwise kept
  // until a pass ends with no other pass in progress. Any thread; takes no list lock.
  void RetireHandler(std::shared_ptr<const TNotifyEvent> Handler);

  TThreadList<TKyTimerObject*>* FTimerList = nullptr;
  Integer FTimerRes = 0;
  Integer FTimerID = 0;
  HWND FHwnd = 0;
  uint64_t FSerial;
  // Passes in progress on the thread that holds the list lock (more than one when a handler
  // runs a nested message loop), and whether one of them deferred a deletion. List lock held.
  int FPassDepth = 0;
  bool FHasPendingDeletes = false;
  // Ticks posted without waking the main thread since the last one that woke it.
  std::atomic<uint32_t> FTicksWithoutWake{0};

  // What the last walk over the list found, so that a pass with nothing due costs a comparison
  // instead of a walk: for each kind (index 1: synchronised), the counter value of that walk
  // and the milliseconds from it until the first timer of the kind is due. List lock held.
  struct TDueBound {
    Cardinal WalkedAt = 0;
    Cardinal DueIn = 0;  // 0: look again at the next pass
    bool Reached(Cardinal Now) const { return Now - WalkedAt >= DueIn; }
  };
  TDueBound FDue[2];
  // Set by a timer object's setters (any thread, no lock) and by additions: the bounds and the
  // due arrays may no longer hold, so the next pass reloads the arrays and walks them; set
  // during a pass, it sends the rest of that pass to the objects themselves.
  std::atomic<bool> FScheduleChanged{true};

  // What decides whether each listed object is due, at the object's index, in one contiguous
  // array, so that a pass reads the objects only to fire them: the start of the period in
  // progress, the Interval, and kReadySync / kReadyAsync for an object that is enabled, has a
  // handler, a non-zero Interval and is not deleted (0 otherwise, also once it is deleted
  // during a pass). Loaded from the objects after FScheduleChanged; a pass keeps them in step
  // with its own firings. List lock held.
  static constexpr uint8_t kReadyAsync = 1, kReadySync = 2;
  struct TDueState {
    Cardinal PeriodStart = 0;
    Cardinal Period = 0;
    uint8_t Ready = 0;
  };
  std::vector<TDueState> FDueState;

  // Walking passes in progress, on any thread; read by RetireHandler.
  std::atomic<int> FPassesRunning{0};
  // Handlers replaced while a pass may have been running them, freed at a pass's end.
  std::mutex FRetiredLock;
  std::vector<std::shared_ptr<const TNotifyEvent>> FRetired;  // under FRetiredLock
  std::atomic<bool> FHasRetired{false};
};

// The one manager of the process: null before first use and again after the unit's
// finalisation. Written on the main thread only; readable from any thread.
extern std::atomic<TKyTimerMgr*> GTimerMgr;
// GTimerMgr, created first when it is null. Main thread only.
TKyTimerMgr* TimerMgr();
// The unit's finalisation: clears GTimerMgr, then frees the manager it held. Registered with
// the application's unit finalisations when a manager is first created, so it runs after the
// message loop ends and before the forms are deleted.
void KyTimerFinalization();

// A component owning one timer object of the manager; its properties forward to the object.
// After the manager that owned the object is gone, reads give a timer that never fires
// (false, 0, no handler) and writes are ignored.
class TKyTimer : public TComponent {
 public:
  // Creates the manager if there is none yet, which only the main thread may do; once the
  // manager exists, a handler on the timer thread may create components too.
  explicit TKyTimer(TComponent* AOwner);
  // Deletes the timer object, unless its manager is already gone; never creates a manager.
  // May run inside a pass, also of its own timer: the timer does not fire again.
  // NOLINTNEXTLINE(bugprone-exception-escape): see the definition.
  ~TKyTimer() override;

  bool Enabled() const;
  void SetEnabled(bool Value);
  double FPS() const;
  void SetFPS(double Value);
  Cardinal Interval() const;
  void SetInterval(Cardinal Value);
  // The handler receives the timer object as Sender, not the component.
  TNotifyEvent OnTimer() const;
  void SetOnTimer(TNotifyEvent Value);
  Cardinal RepeatCount() const;
  void SetRepeatCount(Cardinal Value);
  bool SyncEvent() const;
  void SetSyncEvent(bool Value);
  double ActualFPS() const;
  Cardinal ExecCount() const;

  // The timer object while its manager lives, otherwise null.
  TKyTimerObject* TimerObject() const;

 private:
  TKyTimerObject* FTimerObject;
  uint64_t FMgrSerial;  // the manager that owns FTimerObject
};

// Registers TKyTimer with form streaming (platform/Streaming.h); returns true. Every program
// that includes this header calls it as it starts, which also links the registration in from
// the static library when a form file is the only place that names the class.
bool KyRegisterTimerStreaming();
inline const bool KyTimerStreamed = KyRegisterTimerStreaming();
