/*
 * Keeps the current hook in one unowned, unsynchronised pointer that each installation overwrites.
 */
#include "platform/LoopHook.h"

namespace {

TLoopHook* Installed = nullptr;

}  // namespace

void SetLoopHook(TLoopHook* Hook) {
  Installed = Hook;
}

TLoopHook* CurrentLoopHook() {
  return Installed;
}
