// Exceptions reported to the application: on the main thread at once, from other threads
// handed over as plain data and reported on the main thread in their order.

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Forms.h"
#include "platform/detail/WindowSystem.h"

namespace {

const std::thread::id MainThread = std::this_thread::get_id();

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
  if (Schedule) WindowSystem::Instance().Queue().PostOutsideLimit(FReportWindow, WM_USER, 0, 0);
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
  if (Schedule) WindowSystem::Instance().Queue().PostOutsideLimit(FReportWindow, WM_USER, 0, 0);
}
