/*
 * Runs the login form's message loop, with accessibility started before the form is created and
 * finalized afterwards.
 */
#include "demo/Unit1.h"
#include "library/accessibility/KyAccessibility.h"
#include "platform/Forms.h"

int main() {
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  KyAccessibilityStartWhenWanted();
  Application->CreateForm(Form1);
  Application->Run();
  KyAccessibilityFinalization();
  return 0;
}
