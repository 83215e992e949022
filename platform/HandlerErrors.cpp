#include "platform/detail/HandlerErrors.h"

#include <utility>

namespace {
// A function's static: the application installs its reporter while globals are constructed.
THandlerErrorReporter& Installed() {
  static THandlerErrorReporter Reporter;
  return Reporter;
}
}  // namespace

void SetHandlerErrorReporter(THandlerErrorReporter Reporter) {
  Installed() = std::move(Reporter);
}

void ReportHandlerError(TObject* Sender) {
  if (!Installed()) throw;
  Installed()(Sender);
}
