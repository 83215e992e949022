#include "platform/Forms.h"

#include <cairo.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Clipbrd.h"
#include "platform/Gdi.h"
#include "platform/StdCtrls.h"
#include "platform/WinApi.h"
#include "platform/detail/WindowSystem.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

const std::thread::id MainThread = std::this_thread::get_id();

std::vector<std::function<void()>>& Finalizations() {
  static std::vector<std::function<void()>> List;
  return List;
}

String ProgramName() {
  return Utf8ToString(program_invocation_short_name != nullptr ? program_invocation_short_name
                                                               : "");
}

}  // namespace

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen;

void AddUnitFinalization(std::function<void()> Finalization) {
  Finalizations().push_back(std::move(Finalization));
}

void RunUnitFinalizations() {
  auto& List = Finalizations();
  while (!List.empty()) {
    auto Finalization = std::move(List.back());
    List.pop_back();
    Finalization();
  }
}

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetControlStyle(ControlStyle() + csAcceptsControls);
  TControl::SetBounds(0, 0, 320, 240);
  Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  std::erase(Screen->FForms, this);
  if (FModal) System().PopModal(Handle());
  while (ControlCount() > 0)
    delete Controls(ControlCount() - 1);
  FCanvas.reset();
}

void TCustomForm::AfterConstruction() {
  FireEvent(FOnCreate, this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  FBorderStyle = Value;
}

bool TCustomForm::Active() const {
  TWinControl* Focused = nullptr;
  if (WindowRecord* Record = System().Find(GetFocus())) Focused = Record->Control;
  return Focused != nullptr && GetParentForm(Focused, true) == this;
}

void TCustomForm::CreateHandle() {
  if (HandleAllocated()) return;
  TWinControl::CreateHandle();
  NativeWindowParams Params;
  Params.Title = StringToUtf8(Caption());
  Params.ClientWidth = Width();
  Params.ClientHeight = Height();
  Params.Left = Left();
  Params.Top = Top();
  Params.Centered = FPosition == poDesktopCenter || FPosition == poScreenCenter ||
                    FPosition == poMainFormCenter || FPosition == poOwnerFormCenter;
  Params.Resizable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  Params.Dialog = FBorderStyle == bsDialog;
  System().CreateNative(Handle(), Params);
}

void TCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const bool Resized = AWidth != Width() || AHeight != Height();
  const bool Moved = ALeft != Left() || ATop != Top();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!HandleAllocated()) return;
  if (Resized) {
    if (WindowRecord* Record = System().Find(Handle()))
      System().ResizeBackBuffer(*Record, AWidth, AHeight);
    System().CurrentBackend()->SetClientSize(Handle(), AWidth, AHeight);
  }
  if (Moved) System().CurrentBackend()->MoveWindow(Handle(), {ALeft, ATop});
}

TPoint TCustomForm::ClientOrigin() const {
  if (!HandleAllocated()) return {Left(), Top()};
  return System().CurrentBackend()->ClientOrigin(const_cast<TCustomForm*>(this)->Handle());
}

bool TCustomForm::IsShowing() const {
  return Visible() && HandleAllocated();
}

void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated() && CanFocus()) SetFocus();
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw Exception(u"Cannot focus a disabled or invisible window");
  System().CurrentBackend()->ActivateWindow(Handle());
  TWinControl* Target =
      FActiveControl != nullptr && FActiveControl->CanFocus() ? FActiveControl : this;
  System().SetFocus(Target->Handle());
}

void TCustomForm::Close() {
  TCloseAction Action = caHide;
  const TComponentRef<TCustomForm> Self(this);
  FireEvent(FOnClose, this, Action);
  if (Action == caNone || !Self.Alive()) return;
  if (FModal) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  if (Application->MainForm() == this) Application->Terminate();
  Hide();
}

// A handler inside the nested loop may delete the form (its destructor ends its modal state):
// the loop then ends with mrCancel and only the previous focus is restored.
TModalResult TCustomForm::ShowModal() {
  const HWND PreviousFocus = GetFocus();
  const TComponentRef<TCustomForm> Self(this);
  FModal = true;
  FModalResult = mrNone;
  // The forms behind take no input from now on, so a press one of their controls captured the
  // mouse for never gets its release: the capture ends here rather than steal the next press.
  SetCaptureControl(nullptr);
  Show();
  System().PushModal(Handle());
  while (Self.Alive() && FModalResult == mrNone && !Application->Terminated()) {
    Application->HandleMessage();
    if (Self.Alive() && !Visible() && FModalResult == mrNone) FModalResult = mrCancel;
  }
  TModalResult Result = mrCancel;
  if (Self.Alive()) {
    System().PopModal(Handle());
    FModal = false;
    Hide();
    Result = FModalResult;
  }
  if (PreviousFocus != 0 && IsWindow(PreviousFocus)) {
    if (WindowRecord* Record = System().Find(PreviousFocus);
        Record != nullptr && Record->Control->CanFocus()) {
      System().CurrentBackend()->ActivateWindow(PreviousFocus);
      System().SetFocus(PreviousFocus);
    }
  }
  return Result;
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE: Close(); break;
    case CM_DIALOGKEY: CMDialogKey(Message); break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); break;
    default: TWinControl::Dispatch(Message); break;
  }
}

// Tab and the arrows move the focus among the form's windowed children, when it has any that
// can take it; Enter and Escape are offered to the children (default and cancel buttons).
void TCustomForm::CMDialogKey(TMessage& Message) {
  const Word Key = TWMKey(Message).CharCode();
  if (Key == VK_TAB || (Key >= VK_LEFT && Key <= VK_DOWN)) {
    std::vector<TWinControl*> Candidates;
    for (int32_t I = 0; I < ControlCount(); ++I)
      if (auto* Child = dynamic_cast<TWinControl*>(Controls(I));
          Child != nullptr && Child->CanFocus())
        Candidates.push_back(Child);
    if (Candidates.empty()) return;
    const bool Forward =
        !(Key == VK_LEFT || Key == VK_UP || (Key == VK_TAB && GetKeyState(VK_SHIFT) < 0));
    auto Current = std::find(Candidates.begin(), Candidates.end(), FActiveControl);
    size_t Index =
        Current == Candidates.end() ? 0 : static_cast<size_t>(Current - Candidates.begin());
    if (Current != Candidates.end())
      Index = Forward ? (Index + 1) % Candidates.size()
                      : (Index + Candidates.size() - 1) % Candidates.size();
    FActiveControl = Candidates[Index];
    FActiveControl->SetFocus();
    Message.Result = 1;
    return;
  }
  const TComponentRef<TCustomForm> Self(this);  // a child's handler may delete the form
  for (int32_t I = 0; Self.Alive() && I < ControlCount() && Message.Result == 0; ++I)
    Message.Result = Controls(I)->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam);
}

void TCustomForm::CMTextChanged(TMessage&) {
  if (HandleAllocated()) System().CurrentBackend()->SetTitle(Handle(), StringToUtf8(Caption()));
}

void TCustomForm::CMVisibleChanged(TMessage&) {
  if (Visible()) {
    System().CurrentBackend()->ShowWindow(Handle(), true);
    Invalidate();
  } else if (HandleAllocated()) {
    System().CurrentBackend()->ShowWindow(Handle(), false);
    if (Active()) System().SetFocus(0);
  }
}

void TCustomForm::PaintWindow(HDC DC) {
  if (!FOnPaint) return;
  const TCanvasPaintBinding Binding(*FCanvas, DC, LifeToken());
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->SetColor(Color());
  FireEvent(FOnPaint, this);
}

// ---- TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FTitle(ProgramName()) {
  FReportWindow = AllocateHWnd([this](TMessage&) { DeliverReport(); });
}

TApplication::~TApplication() {
  if (FReportWindow != 0) DeallocateHWnd(FReportWindow);
}

void TApplication::Initialize() {
  if (!System().HasBackend()) {
    std::string WhyNot;
    Backend* Chosen = CreateSdlBackend(WhyNot);
    if (Chosen == nullptr) {
      std::fprintf(stderr, "No display is reachable (%s); running without a window.\n",
                   WhyNot.c_str());
      Chosen = CreateHeadlessBackend(true);
    }
    System().SetBackend(Chosen);
  }
}

void TApplication::Run() {
  Initialize();
  if (FMainForm != nullptr) FMainForm->Show();
  if (System().CurrentBackend()->IsFallback()) {
    System().ProcessUntilIdle();
    if (FMainForm != nullptr) {
      const std::filesystem::path Path =
          std::filesystem::temp_directory_path() / (StringToUtf8(ProgramName()) + "-window.png");
      WindowRecord* Record = System().Find(FMainForm->Handle());
      if (Record != nullptr && Record->BackBuffer != nullptr &&
          cairo_surface_write_to_png(Record->BackBuffer, Path.c_str()) == CAIRO_STATUS_SUCCESS)
        std::printf("Saved a picture of the window to %s\n", Path.c_str());
      else
        std::fprintf(stderr, "Could not save a picture of the window to %s\n", Path.c_str());
    }
    FTerminated = true;
  }
  while (!FTerminated)
    HandleMessage();
  RunUnitFinalizations();
  DestroyComponents();
  FMainForm = nullptr;
}

void TApplication::Terminate() {
  FTerminated = true;
  System().WakeUp();
}

void TApplication::ProcessMessages() {
  System().ProcessUntilIdle();
}

// Messages posted without waking (the timer service's idle ticks) may have piled up while the
// loop slept; they go out one per call as every message does, but without a pump of the
// backend before each: they were all queued before anything the backend could add now.
void TApplication::HandleMessage() {
  Backend* Current = System().CurrentBackend();
  if (!System().InRunOfMessagesWithoutWaking()) Current->PumpEvents();
  if (System().DeliverOne()) return;
  System().PaintAll();
  if (FTerminated || System().PendingCount() != 0) return;
  if (Current->Idle()) return;
  System().Wait(Current->WaitTimeoutMs());
}

namespace {

// A report made on another thread travels as plain data. The exception object stays with the
// thread that threw it: that thread may free it as soon as HandleException returns, through a
// reference count that lives in the runtime library, out of sight of the race detector.
struct TPendingReport {
  TObject* Sender = nullptr;
  String Message;
};

std::mutex ReportLock;                      // guards the two below
std::deque<TPendingReport> PendingReports;  // oldest first
bool ReportScheduled = false;  // a delivery message waits or a report is being delivered

// On the thread that caught the exception: the exception object is read there and nowhere else.
String MessageOf(const std::exception_ptr& Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return Utf8ToString(E.what());
  } catch (...) {
    return u"Unknown exception";
  }
}

}  // namespace

void TApplication::HandleException(TObject* Sender) {
  const std::exception_ptr Error = std::current_exception();
  if (!Error) return;
  String Message = MessageOf(Error);
  if (std::this_thread::get_id() != MainThread)
    ReportOnMainThread(Sender, std::move(Message));
  else
    Report(Sender, Exception(std::move(Message)));
}

void TApplication::Report(TObject* Sender, const Exception& E) {
  if (FOnException)
    FOnException(Sender, E);
  else
    ShowException(E);
}

// The delivery message goes outside the limit of posted messages, so a queue full of the
// program's posts delays a report until the messages before it are delivered but never loses
// it; one such message at a time keeps the queue bounded however many reports wait.
void TApplication::ReportOnMainThread(TObject* Sender, String Message) {
  bool Schedule = false;
  {
    std::lock_guard Guard(ReportLock);
    PendingReports.push_back({Sender, std::move(Message)});
    Schedule = !std::exchange(ReportScheduled, true);
  }
  if (Schedule) System().PostOutsideLimit(FReportWindow, WM_USER, 0, 0);
}

// One report per message, and the next is scheduled only when this one has been handled:
// a handler that runs a nested loop (the message box does) gets no second report on top of
// the first, and the reports keep their order.
void TApplication::DeliverReport() {
  TPendingReport Next;
  {
    std::lock_guard Guard(ReportLock);
    if (PendingReports.empty()) {
      ReportScheduled = false;
      return;
    }
    Next = std::move(PendingReports.front());
    PendingReports.pop_front();
  }
  try {
    Report(Next.Sender, Exception(std::move(Next.Message)));
  } catch (...) {
    ScheduleRemainingReports();
    throw;
  }
  ScheduleRemainingReports();
}

void TApplication::ScheduleRemainingReports() {
  bool Schedule = false;
  {
    std::lock_guard Guard(ReportLock);
    Schedule = ReportScheduled = !PendingReports.empty();
  }
  if (Schedule) System().PostOutsideLimit(FReportWindow, WM_USER, 0, 0);
}

void TApplication::ShowException(const Exception& E) {
  ShowMessage(E.Message());
}

// ---- TScreen

int32_t TScreen::Width() const {
  return System().CurrentBackend()->DesktopRect().Width();
}
int32_t TScreen::Height() const {
  return System().CurrentBackend()->DesktopRect().Height();
}

TCustomForm* TScreen::ActiveForm() const {
  for (TCustomForm* Form : FForms)
    if (Form->Active()) return Form;
  return nullptr;
}
