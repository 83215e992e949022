#pragma once
// An exception that escapes a handler the platform called (a window's procedure, a paint,
// queued input) is reported and the loop goes on. The application installs the reporter, so
// the layers below it report without knowing it.

#include <functional>

class TObject;

// Sender is the object whose handler threw, or null when that object is gone by now.
using THandlerErrorReporter = std::function<void(TObject* Sender)>;

void SetHandlerErrorReporter(THandlerErrorReporter Reporter);
// Call inside a catch block: hands the exception being handled to the reporter. Without one
// (no application exists) the exception goes on.
void ReportHandlerError(TObject* Sender);
