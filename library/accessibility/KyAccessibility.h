#pragma once
// Screen readers and other assistive technology see the windowless controls through the
// AT-SPI accessibility bus: ATK objects for the forms and their controls (KyAccessibleObject.h),
// published by the ATK bridge, whose bus work the program's own loop serves (a modal loop
// too). Off by default: nothing is loaded or paid until it is wanted.

#include <atk/atk.h>

// Call once as the program starts (after Application->Initialize). Turns accessibility on at
// once when TESSALY_ACCESSIBILITY=1; otherwise, unless it is 0, asks the accessibility bus in
// the background (from the loop's first idle moment on) whether assistive technology is wanted
// (org.a11y.Status IsEnabled or ScreenReaderEnabled) and turns it on when the bus says so, now or
// later.
void KyAccessibilityStartWhenWanted();

// How KyAccessibilityEnable publishes the tree.
enum class TKyAccessibilityBridge { OnBus, None };
// Main thread. Makes the tree, installs the loop's guest that looks for changes when the queue
// empties and, with OnBus, loads the ATK bridge and serves its bus from the loop. Once; later
// calls do nothing. None keeps the tree to the program (for tests through ATK directly).
void KyAccessibilityEnable(TKyAccessibilityBridge Bridge);
bool KyAccessibilityEnabled();
// The root of the tree (the application); null while accessibility is off.
AtkObject* KyAccessibilityRoot();
// Main thread. Stops the background question, takes the guest out of the loop and drops the
// tree. A loaded bridge stays loaded but is given nothing more to publish.
void KyAccessibilityFinalization();
