#pragma once
// A form hosting a control engine, as every test of windowless controls begins: a form of the
// given client size, an engine hooked into it, controls attached to the engine. The test owns
// the form; deleting it frees the engine and the controls it owns.

#include "library/KySkinEngine.h"
#include "platform/Forms.h"

struct EngineHost {
  TForm* Form;
  TKyControlEngine* Engine;
};

// A new engine owned by Host and hooked into it.
inline TKyControlEngine* HookNewEngine(TWinControl* Host) {
  auto* Engine = new TKyControlEngine(Host);
  Engine->SetTagretControl(Host);
  return Engine;
}

// A form of ClientWidth x ClientHeight at (0, 0), not yet shown, with a new engine hooked in.
inline EngineHost MakeEngineHost(int32_t ClientWidth, int32_t ClientHeight) {
  auto* Form = new TForm(nullptr);
  Form->SetBounds(0, 0, ClientWidth, ClientHeight);
  return {Form, HookNewEngine(Form)};
}

// Control, attached to the host's engine at Area.
template <class T>
T* Attach(const EngineHost& Host, T* Control, const TRect& Area) {
  Control->SetControlEngine(Host.Engine);
  Control->SetBounds(Area.Left, Area.Top, Area.Width(), Area.Height());
  return Control;
}
