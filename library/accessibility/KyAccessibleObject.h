#pragma once
// The ATK objects of the controls: one per control that a client has seen, made on demand and
// kept in a registry. An object refers to its control through a TComponentRef, so it never
// reads a control whose destruction has begun: it then reports itself defunct and answers
// every question with nothing, and the next look at the tree (KyAccessibilityEvents.h) drops
// it from the registry.

#include <atk/atk.h>

#include <functional>

#include "platform/Controls.h"

// The application, the root of the tree: its children are the showing forms.
AtkObject* KyAccessibleRootObject();
// Control's object (made on first request; null for null). The registry holds the reference.
AtkObject* KyAccessibleObjectOf(TControl* Control);
// The control an object describes; null once the control's destruction has begun, and for the
// root.
TControl* KyAccessibleControlOf(AtkObject* Object);
bool KyIsAccessibleRoot(AtkObject* Object);
// Drops the registry's references to objects whose control is gone, telling each it is defunct.
void KyDropDeadAccessibleObjects();
// Drops every object (turning accessibility off).
void KyReleaseAccessibleObjects();

// What a client asks the program to do (click, focus, select) runs later, from the program's
// own queue: the request arrives in the middle of the bus's dispatch, and what it does may run
// a handler that deletes anything or opens a modal loop.
void KyQueueAccessibleRequest(std::function<void()> Request);
