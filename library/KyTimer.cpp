#include "library/KyTimer.h"

#include <algorithm>
#include <cassert>

#include "platform/Forms.h"
#include "platform/Streaming.h"
#include "platform/WinApi.h"

std::atomic<TKyTimerMgr*> GTimerMgr{nullptr};

namespace {

std::atomic<uint64_t> GNextSerial{1};

void TimerCallback(UINT /*uTimerID*/, UINT /*uMsg*/, DWORD_PTR dwUser, DWORD_PTR /*dw1*/,
                   DWORD_PTR /*dw2*/) {
  reinterpret_cast<TKyTimerMgr*>(dwUser)->Tick();
}

}  // namespace

// ---- TKyTimerMgr

TKyTimerMgr::TKyTimerMgr()
    : FTimerList(new TThreadList<TKyTimerObject*>),
      FSerial(GNextSerial.fetch_add(1, std::memory_order_relaxed)) {
  FHwnd = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
  StartTimer();
}

// What could throw here is a list's checked index, which the loops keep in bounds, and a mutex
// lock, whose failure std::terminate reports.
// NOLINTNEXTLINE(bugprone-exception-escape)
TKyTimerMgr::~TKyTimerMgr() {
  DeallocateHWnd(FHwnd);
  // Returns only when no tick runs or will run, so nothing below races with a tick.
  StopTimer();
  ClearTimers();
  TThreadList<TKyTimerObject*>* List = FTimerList;
  FTimerList = nullptr;
  delete List;
  // A manager freed by other means than the unit's finalisation must not stay reachable.
  TKyTimerMgr* Self = this;
  GTimerMgr.compare_exchange_strong(Self, nullptr);
}

bool TKyTimerMgr::StartTimer() {
  TIMECAPS Caps{};
  if (timeGetDevCaps(&Caps, sizeof(Caps)) != TIMERR_NOERROR) return false;
  FTimerRes = static_cast<Integer>(Caps.wPeriodMin);
  if (timeBeginPeriod(static_cast<UINT>(FTimerRes)) != TIMERR_NOERROR) {
    FTimerRes = 0;
    return false;
  }
  FTimerID = static_cast<Integer>(timeSetEvent(Caps.wPeriodMin, 0, TimerCallback,
                                               reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC));
  return FTimerID != 0;
}

void TKyTimerMgr::StopTimer() {
  if (FTimerID != 0) timeKillEvent(static_cast<UINT>(FTimerID));
  if (FTimerRes != 0) timeEndPeriod(static_cast<UINT>(FTimerRes));
}

TKyTimerObject* TKyTimerMgr::AddTimer() {
  auto* TimerObject = new TKyTimerObject;
  TimerObject->FMgr = this;
  TList<TKyTimerObject*>* List = FTimerList->LockList();
  try {
    // Filled in by the next pass, which the flag below makes reload the arrays.
    FDueState.emplace_back();
    List->Add(TimerObject);
  } catch (...) {
    FDueState.resize(static_cast<size_t>(List->Count()));
    FTimerList->UnlockList();
    delete TimerObject;
    throw;
  }
  FScheduleChanged.store(true, std::memory_order_release);
  FTimerList->UnlockList();
  return TimerObject;
}

void TKyTimerMgr::DeleteTimer(TKyTimerObject* TimerObject) {
  TList<TKyTimerObject*>* List = FTimerList->LockList();
  for (int32_t I = 0; I < List->Count(); ++I) {
    TKyTimerObject* Entry = List->Items(I);
    // An entry already deleted during this pass counts as gone.
    if (Entry != TimerObject || Entry->FDeletePending) continue;
    if (FPassDepth > 0) {
      // The pass still indexes the list and the fire step may still be running on this
      // object: only mark it, and free it when the pass ends.
      Entry->FDeletePending = true;
      FHasPendingDeletes = true;
      FDueState[static_cast<size_t>(I)].Ready = 0;
    } else {
      delete Entry;
      List->Delete(I);
      EraseDueState(I);
    }
    break;
  }
  FTimerList->UnlockList();
}

void TKyTimerMgr::ClearTimers() {
  TList<TKyTimerObject*>* List = FTimerList->LockList();
  assert(FPassDepth == 0 && "a timer manager must not be destroyed by one of its timers' handlers");
  for (int32_t I = List->Count() - 1; I >= 0; --I) {
    delete List->Items(I);
    List->Delete(I);
  }
  FDueState.clear();
  FTimerList->UnlockList();
}

std::vector<TKyTimerObject*> TKyTimerMgr::Timers() const {
  std::vector<TKyTimerObject*> Result;
  TList<TKyTimerObject*>* List = FTimerList->LockList();
  for (TKyTimerObject* Entry : *List) {
    if (!Entry->FDeletePending) Result.push_back(Entry);
  }
  FTimerList->UnlockList();
  return Result;
}

// A tick whose synchronised pass would fire nothing need not wake the main thread: waking it a
// thousand times a second costs more than the tick itself. Its message is still posted, one per
// tick and in order, and is delivered when the loop next wakes: for a tick that finds a
// synchronised timer due (whose pass, reading the counter afresh, fires every timer due by
// then), for input, or for any other post. Every kMaxTicksWithoutWake-th tick wakes the loop
// anyway, so ticks never fill the queue and input never waits behind many of them.
void TKyTimerMgr::Tick() {
  constexpr uint32_t kMaxTicksWithoutWake = 100;
  const bool MainThreadHasWork = ProcessTimers(false);
  // A failed post is made good by the next tick.
  if (MainThreadHasWork ||
      FTicksWithoutWake.fetch_add(1, std::memory_order_relaxed) + 1 >= kMaxTicksWithoutWake) {
    FTicksWithoutWake.store(0, std::memory_order_relaxed);
    PostMessageW(FHwnd, WM_KYTIMERTICK, 0, 0);
  } else {
    PostMessageWithoutWaking(FHwnd, WM_KYTIMERTICK, 0, 0);
  }
}

void TKyTimerMgr::WndProc(TMessage& Message) {
  if (Message.Msg == WM_KYTIMERTICK) {
    ProcessTimers(true);
  } else {
    Message.Result = DefWindowProcW(FHwnd, Message.Msg, Message.WParam, Message.LParam);
  }
}

// Defined before the pass and inline, so that a firing costs no call of its own.
inline void TKyTimerMgr::Fire(TKyTimerObject* TimerObject, const TNotifyEvent* Handler) {
  try {
    TimerObject->FireInPass(Handler);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}

bool TKyTimerMgr::ProcessTimers(bool Sync) {
  return Sync ? ProcessTimersOf<true>() : ProcessTimersOf<false>();
}

// One body per kind, so that a firing tests no kind and keeps no flag of it.
template <bool Sync>
bool TKyTimerMgr::ProcessTimersOf() {
  TList<TKyTimerObject*>* List = FTimerList->LockList();
  std::vector<std::shared_ptr<const TNotifyEvent>> Retired;
  // Unlocks on every way out, the pass's own bookkeeping first; handlers replaced while the
  // outermost pass ran are freed after the unlock, so their captures' destructors may use
  // the manager.
  struct TPassGuard {
    TKyTimerMgr& Mgr;
    TList<TKyTimerObject*>& List;
    std::vector<std::shared_ptr<const TNotifyEvent>>& Retired;
    // NOLINTNEXTLINE(bugprone-exception-escape): as in the manager's destructor.
    ~TPassGuard() {
      if (--Mgr.FPassDepth == 0) {
        if (Mgr.FHasPendingDeletes) Mgr.FreePendingDeletes(List);
        if (Mgr.FHasRetired.load(std::memory_order_acquire)) {
          std::lock_guard Lock(Mgr.FRetiredLock);
          Retired.swap(Mgr.FRetired);
          Mgr.FHasRetired.store(false, std::memory_order_relaxed);
        }
      }
      Mgr.FTimerList->UnlockList();
    }
  } Guard{*this, *List, Retired};
  ++FPassDepth;

  const Cardinal Now = timeGetTime();
  // Until a setter or an addition says otherwise, no timer is due before the bounds of the
  // last walk: the tick that finds nothing due walks nothing.
  // Looked at before it is cleared, so that a pass after no change makes no locked write.
  const bool Changed = FScheduleChanged.load(std::memory_order_relaxed) &&
                       FScheduleChanged.exchange(false, std::memory_order_acq_rel);
  if (!Changed && !FDue[Sync].Reached(Now)) return !Sync && FDue[true].Reached(Now);
  // Counted before any handler is read, so that RetireHandler on another thread either sees
  // this pass or this pass sees the new handler.
  FPassesRunning.fetch_add(1, std::memory_order_seq_cst);
  struct TRunningGuard {
    std::atomic<int>& Count;
    ~TRunningGuard() { Count.fetch_sub(1, std::memory_order_release); }
  } Running{FPassesRunning};
  if (Changed) LoadDueState(*List);

  const int32_t Count = List->Count();
  constexpr uint8_t Kind = Sync ? kReadySync : kReadyAsync;
  bool MainThreadHasWork = false;
  // The bounds of this pass's kind and of the other kind.
  Cardinal OwnDueIn = TKyTimerObject::kNeverDue, OtherDueIn = TKyTimerObject::kNeverDue;
  int32_t I = 0;
  // While nothing changed the schedule, the array says exactly which objects are due. The walk
  // reads it and the list through plain pointers, read again after each firing: a handler's
  // addition may move their storage, and a nested pass of a handler's message loop may reload
  // the array and clear the flag. The walk ends after a firing that changed the schedule. A
  // change made meanwhile by a thread outside any pass (one in a pass would hold the list
  // lock) is seen after the next firing, which is then one made just before the change; what
  // the array decides not to fire, the next pass, reloading it, looks at again.
  TDueState* Due = FDueState.data();
  TKyTimerObject* const* Objects = std::to_address(List->begin());
  for (; I < Count; ++I) {
    const uint8_t Ready = Due[I].Ready;
    const Cardinal Elapsed = Now - Due[I].PeriodStart;
    const Cardinal Period = Due[I].Period;
    if (Ready != Kind) {
      if (Ready != 0) OtherDueIn = std::min(OtherDueIn, Elapsed >= Period ? 0 : Period - Elapsed);
      continue;
    }
    if (Elapsed < Period) {
      OwnDueIn = std::min(OwnDueIn, Period - Elapsed);
      continue;
    }
    // Unchecked: entries are only appended during a pass (deletions wait for its end), so
    // every index below the count taken at the start stays valid.
    TKyTimerObject* TimerObject = Objects[I];
    // Read once for the handler test and the call: a handler replaced in between by another
    // thread is kept alive by the pass's count, and this firing is then one made just before
    // the replacement.
    const TNotifyEvent* Handler = TimerObject->CurrentHandler();
    if (Handler == nullptr) continue;
    TimerObject->RecordFiring(Now);
    // Before the call, like the object's own period, so that a nested pass of the handler's
    // message loop that keeps the array sees the timer as the object does. Also when the
    // handler deletes the object, whose entry then goes at the pass's end.
    Due[I].PeriodStart = Now;
    // Unless the handler changes the schedule, the new period is the whole Interval; taken
    // before the call, which then keeps fewer values across it.
    OwnDueIn = std::min(OwnDueIn, Period);
    // On the timer thread, a handler that runs may make a synchronised timer due.
    if constexpr (!Sync) MainThreadHasWork = true;
    Fire(TimerObject, Handler);
    // A handler that changed the schedule ends this walk (the rest of the pass reads the
    // objects).
    if (FScheduleChanged.load(std::memory_order_relaxed)) {
      ++I;
      break;
    }
    Due = FDueState.data();
    Objects = std::to_address(List->begin());
  }
  // On the timer thread, a synchronised timer that is due makes work for the main thread.
  if (!Sync && OtherDueIn == 0) MainThreadHasWork = true;
  Cardinal DueIn[2];
  DueIn[Sync] = OwnDueIn;
  DueIn[!Sync] = OtherDueIn;
  // The rest of a pass during which the schedule changed reads the objects, as the arrays may
  // no longer hold; the flag stays set, so the next pass reloads them.
  for (; I < Count; ++I) {
    TKyTimerObject* TimerObject = List->begin()[I];
    if (TimerObject->FDeletePending) continue;
    if (!Sync && !MainThreadHasWork) MainThreadHasWork = TimerObject->IsDue(Now, true);
    if (TimerObject->TickStep(Now, Sync)) {
      if (!Sync) MainThreadHasWork = true;
      Fire(TimerObject, TimerObject->CurrentHandler());
      // The handler may have deleted this object: its mark says so, and it is not freed
      // before the pass ends.
      if (TimerObject->FDeletePending) continue;
    }
    Cardinal& Bound = DueIn[TimerObject->SyncEvent()];
    Bound = std::min(Bound, TimerObject->DueIn(Now));
  }
  FDue[false] = {Now, DueIn[false]};
  FDue[true] = {Now, DueIn[true]};
  return MainThreadHasWork;
}

void TKyTimerMgr::LoadDueState(const TList<TKyTimerObject*>& List) {
  const auto Count = static_cast<size_t>(List.Count());
  FDueState.resize(Count);
  for (size_t I = 0; I < Count; ++I) {
    const TKyTimerObject* TimerObject = List.begin()[I];
    TDueState& Due = FDueState[I];
    Due.Period = TimerObject->Interval();
    Due.PeriodStart = TimerObject->LastTickCount();
    Due.Ready = 0;
    if (TimerObject->FDeletePending || !TimerObject->Enabled() || Due.Period == 0 ||
        !TimerObject->HasHandler()) {
      continue;
    }
    Due.Ready = TimerObject->SyncEvent() ? kReadySync : kReadyAsync;
  }
}

void TKyTimerMgr::RetireHandler(std::shared_ptr<const TNotifyEvent> Handler) {
  // The handler's pointer was replaced before this load: a pass counted after it calls the
  // new handler, so with none counted the old one is no longer called and goes now.
  if (FPassesRunning.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard Lock(FRetiredLock);
  FRetired.push_back(std::move(Handler));
  FHasRetired.store(true, std::memory_order_release);
}

void TKyTimerMgr::EraseDueState(int32_t Index) {
  FDueState.erase(FDueState.begin() + Index);
}

void TKyTimerMgr::FreePendingDeletes(TList<TKyTimerObject*>& List) {
  for (int32_t I = List.Count() - 1; I >= 0; --I) {
    TKyTimerObject* Entry = List.Items(I);
    if (!Entry->FDeletePending) continue;
    delete Entry;
    List.Delete(I);
    EraseDueState(I);
  }
  FHasPendingDeletes = false;
}

// ---- Unit state

TKyTimerMgr* TimerMgr() {
  if (GTimerMgr.load() == nullptr) {
    GTimerMgr.store(new TKyTimerMgr);
    static bool FinalizationRegistered = false;
    if (!FinalizationRegistered) {
      FinalizationRegistered = true;
      AddUnitFinalization([] {
        FinalizationRegistered = false;
        KyTimerFinalization();
      });
    }
  }
  return GTimerMgr.load();
}

void KyTimerFinalization() {
  // Cleared first, so that components destroyed from here on leave their objects alone.
  delete GTimerMgr.exchange(nullptr);
}

// ---- TKyTimer

TKyTimer::TKyTimer(TComponent* AOwner) : TComponent(AOwner) {
  TKyTimerMgr* Mgr = TimerMgr();
  FTimerObject = Mgr->AddTimer();
  FMgrSerial = Mgr->Serial();
}

// What could throw here is a list's checked index, which the loops keep in bounds, and a mutex
// lock, whose failure std::terminate reports.
// NOLINTNEXTLINE(bugprone-exception-escape)
TKyTimer::~TKyTimer() {
  // GTimerMgr is read directly, so that a component destroyed after the finalisation does
  // not create a manager again.
  TKyTimerMgr* Mgr = GTimerMgr.load();
  if (Mgr != nullptr && Mgr->Serial() == FMgrSerial) Mgr->DeleteTimer(FTimerObject);
}

TKyTimerObject* TKyTimer::TimerObject() const {
  TKyTimerMgr* Mgr = GTimerMgr.load();
  return Mgr != nullptr && Mgr->Serial() == FMgrSerial ? FTimerObject : nullptr;
}

bool TKyTimer::Enabled() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr && Object->Enabled();
}

void TKyTimer::SetEnabled(bool Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetEnabled(Value);
}

double TKyTimer::FPS() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->FPS() : 0.0;
}

void TKyTimer::SetFPS(double Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetFPS(Value);
}

Cardinal TKyTimer::Interval() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->Interval() : 0;
}

void TKyTimer::SetInterval(Cardinal Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetInterval(Value);
}

TNotifyEvent TKyTimer::OnTimer() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->OnTimer() : TNotifyEvent();
}

void TKyTimer::SetOnTimer(TNotifyEvent Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetOnTimer(std::move(Value));
}

Cardinal TKyTimer::RepeatCount() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->RepeatCount() : 0;
}

void TKyTimer::SetRepeatCount(Cardinal Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetRepeatCount(Value);
}

bool TKyTimer::SyncEvent() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr && Object->SyncEvent();
}

void TKyTimer::SetSyncEvent(bool Value) {
  if (TKyTimerObject* Object = TimerObject()) Object->SetSyncEvent(Value);
}

double TKyTimer::ActualFPS() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->ActualFPS() : 0.0;
}

Cardinal TKyTimer::ExecCount() const {
  const TKyTimerObject* Object = TimerObject();
  return Object != nullptr ? Object->ExecCount() : 0;
}

// The published properties, as form files store them. FPS is never stored: Interval carries it.
bool KyRegisterTimerStreaming() {
  static const bool Registered = RegisterStreamedClass(
      typeid(TKyTimer),
      {"TKyTimer",
       "",
       Published::Constructor<TKyTimer>(),
       {
           Published::Boolean<TKyTimer>("Enabled", &TKyTimer::Enabled, &TKyTimer::SetEnabled, true),
           Published::Float<TKyTimer>("FPS", &TKyTimer::FPS, &TKyTimer::SetFPS, TStorage::Never),
           Published::Number<TKyTimer>("Interval", &TKyTimer::Interval, &TKyTimer::SetInterval,
                                       1000),
           Published::EventOf<TKyTimer, TNotifyEvent>("OnTimer", &TKyTimer::SetOnTimer),
           Published::Number<TKyTimer>("RepeatCount", &TKyTimer::RepeatCount,
                                       &TKyTimer::SetRepeatCount, 0),
           Published::Boolean<TKyTimer>("SyncEvent", &TKyTimer::SyncEvent, &TKyTimer::SetSyncEvent,
                                        true),
       },
       {},
       {}});
  return Registered;
}

namespace {

// Also as a shared library loads, for programs that include none of its headers.
const bool KyTimerStreamedOnLoad = KyRegisterTimerStreaming();

}  // namespace
