#pragma once
// A guest in the message loop: a service that has its own event sources (a bus connection, say)
// and must be served on the main thread by every loop, a modal one included. While none is
// installed the loop pays one pointer test per turn.

#include <poll.h>

#include <cstddef>
#include <vector>

class TLoopHook {
 public:
  virtual ~TLoopHook() = default;
  // Main thread, once per turn of a loop. Idle is true when the queue has just been emptied
  // and painted, the moment to look at what changed. May deliver messages of its own.
  virtual void Turn(bool Idle) = 0;
  // Main thread, before the loop sleeps: adds the descriptors to watch and lowers TimeoutMs
  // (-1: none) to the hook's own deadline.
  virtual void BeforeSleep(std::vector<pollfd>& Descriptors, int& TimeoutMs) = 0;
  // Main thread, after the sleep, with the descriptors as poll returned them (the hook's own
  // start at the index where BeforeSleep found the vector's end).
  virtual void AfterSleep(const std::vector<pollfd>& Descriptors, std::size_t First) = 0;
};

// Main thread. Installs Hook (null: none); the caller keeps it alive while installed.
void SetLoopHook(TLoopHook* Hook);
TLoopHook* CurrentLoopHook();
