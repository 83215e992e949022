#pragma once
// Whether assistive technology is wanted, as the accessibility bus says: org.a11y.Status's
// IsEnabled or ScreenReaderEnabled on the session bus's org.a11y.Bus. Asked on a thread of its
// own through libdbus, which keeps listening, so that a screen reader started later is heard.

#include <functional>

// True when the session has a bus to ask (libdbus would otherwise try to start one).
bool KySessionBusExists();
// Starts the thread, unless it runs already. Wanted runs on that thread each time the bus says
// accessibility is wanted: in the answer to the first question, and whenever either property
// changes to true later. False when no thread could be started.
bool KyStartBusWatch(std::function<void()> Wanted);
// Ends the thread and waits for it; Wanted is not called any more. Nothing when none runs.
void KyStopBusWatch();
