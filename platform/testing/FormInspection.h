#pragma once
// Reading what the offscreen desktop shows, for tests: the open forms in their order, a form
// by its caption, and the text a form shows.

#include <vector>

#include "platform/Forms.h"

namespace Headless {

// Visible forms, front-most (last shown) last, message boxes included.
std::vector<TCustomForm*> OpenForms();
// The message box's text, or the captions of a form's labels, one per line.
String FormText(TCustomForm* Form);
TCustomForm* FindForm(const String& Caption);

}  // namespace Headless
