// The application object: the choice of window system, the message loop, the unit
// finalisations and, without a display, the picture of the main form.

#include <cstdio>
#include <filesystem>

#include "platform/Dialogs.h"
#include "platform/LoopHook.h"
#include "platform/WinApi.h"
#include "platform/detail/HandlerErrors.h"
#include "platform/detail/Input.h"
#include "platform/detail/WindowSystem.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

std::vector<std::function<void()>>& Finalizations() {
  static std::vector<std::function<void()>> List;
  return List;
}

// Main thread: the loop has asked the backend for events in this turn. A turn ends where the
// loop paints and would sleep.
bool PumpedThisTurn = false;

String ProgramName() {
  return Utf8ToString(program_invocation_short_name != nullptr ? program_invocation_short_name
                                                               : "");
}

}  // namespace

TApplication* Application = new TApplication(nullptr);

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

// The application reports what escapes the handlers that the window system calls; a handler
// whose object is gone is reported as the application's.
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FTitle(ProgramName()) {
  FReportWindow = AllocateHWnd([this](TMessage&) { DeliverReport(); });
  SetHandlerErrorReporter(
      [this](TObject* Sender) { HandleException(Sender != nullptr ? Sender : this); });
  Input::SetQuitHandler([this] { Terminate(); });
}

TApplication::~TApplication() {
  SetHandlerErrorReporter(nullptr);
  Input::SetQuitHandler(nullptr);
  if (FReportWindow != 0) DeallocateHWnd(FReportWindow);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Initialize() {
  if (!System().HasBackend()) System().ChooseDesktopBackend();
}

void TApplication::Run() {
  Initialize();
  if (FMainForm != nullptr) FMainForm->Show();
  if (System().IsFallback()) {
    System().ProcessUntilIdle();
    if (FMainForm != nullptr) {
      const std::filesystem::path Path =
          std::filesystem::temp_directory_path() / (StringToUtf8(ProgramName()) + "-window.png");
      const WindowSurface* Surface = System().Surface(FMainForm->Handle());
      if (Surface != nullptr && Surface->SavePng(Path))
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
  System().Queue().WakeUp();
}

void TApplication::ProcessMessages() {
  System().ProcessUntilIdle();
}

// The backend is asked for events once per turn of the loop: a pump takes everything it has
// into the queue behind what was posted before, and the messages then queued go out one per
// call, without asking the backend again, before the next pump. Asking it before every
// message cost a read of the window system's connection each time, nearly always empty; and
// messages posted without waking (the timer service's idle ticks), which may have piled up
// while the loop slept, go out together. A batch delivered with nothing queued behind it ends
// the turn without asking again: the look before sleeping sees what the backend has already
// read, and the sleep ends at once when its connection has more.
void TApplication::HandleMessage() {
  MessageQueue& Queue = System().Queue();
  if (Queue.BatchDelivered() && (!PumpedThisTurn || Queue.PendingCount() != 0)) {
    System().PumpEvents();
    PumpedThisTurn = true;
  }
  TLoopHook* const Guest = CurrentLoopHook();
  if (Guest != nullptr) Guest->Turn(false);
  if (Queue.DeliverOne()) return;
  PumpedThisTurn = false;
  System().PaintAll();
  if (Guest != nullptr && CurrentLoopHook() == Guest) Guest->Turn(true);
  if (FTerminated || Queue.PendingCount() != 0) return;
  System().IdleOrWait();
}

void TApplication::ShowException(const Exception& E) {
  ShowMessage(E.Message());
}
