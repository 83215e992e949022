/*
 * Reads the desktop size afresh from the window system at each call, and finds the active form by
 * scanning the form list.
 */
#include "platform/Forms.h"
#include "platform/detail/WindowSystem.h"

TScreen* Screen = new TScreen;

namespace {
WindowSystem* Current() {
  return &WindowSystem::Instance();
}
}  // namespace

int32_t TScreen::Width() const {
  return Current()->DesktopRect().Width();
}
int32_t TScreen::Height() const {
  return Current()->DesktopRect().Height();
}

TCustomForm* TScreen::ActiveForm() const {
  for (TCustomForm* Form : FForms)
    if (Form->Active()) return Form;
  return nullptr;
}
