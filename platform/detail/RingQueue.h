#pragma once
// A first-in, first-out queue kept in one array used as a ring.
//
// The message queue moves along all the time (the timer service alone posts a message a
// millisecond, on its own thread, and the main thread takes them off): std::deque allocates a
// block every few items pushed and frees it once they are taken, so the two threads kept
// handing heap blocks to each other, and the timer thread's pushes mostly took malloc's slow
// path. Here the array grows by doubling and a push or a pop allocates nothing once the queue
// has been as long as it gets. When a queue that grew long (a flood of posts) runs empty, the
// array goes back to its first size, so a burst does not keep its memory for good.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// T must be default-constructible and move-assignable; a popped slot is assigned T() at once,
// so that what the item held (a closure's captures) is released when it is taken.
template <typename T>
class RingQueue {
 public:
  bool empty() const { return FCount == 0; }
  size_t size() const { return FCount; }
  // The oldest item; the queue must not be empty.
  T& front() { return FSlots[FHead]; }

  void push_back(T&& Item) {
    if (FCount == FSlots.size()) Grow();
    FSlots[(FHead + FCount) & (FSlots.size() - 1)] = std::move(Item);
    ++FCount;
  }

  // Removes the oldest item; the queue must not be empty.
  void pop_front() {
    FSlots[FHead] = T();
    FHead = (FHead + 1) & (FSlots.size() - 1);
    if (--FCount == 0) {
      FHead = 0;
      if (FSlots.size() > kKeptSize) std::vector<T>(kFirstSize).swap(FSlots);
    }
  }

 private:
  static constexpr size_t kFirstSize = 64;   // a power of two, as every size of FSlots
  static constexpr size_t kKeptSize = 4096;  // the largest array an empty queue keeps

  // Doubles the array, the items moved to its start in their order. Throws, changing nothing,
  // when the larger array cannot be allocated.
  void Grow() {
    std::vector<T> Larger(std::max(kFirstSize, FSlots.size() * 2));
    for (size_t I = 0; I < FCount; ++I)
      Larger[I] = std::move(FSlots[(FHead + I) & (FSlots.size() - 1)]);
    FSlots.swap(Larger);
    FHead = 0;
  }

  std::vector<T> FSlots;
  size_t FHead = 0;   // index of the oldest item
  size_t FCount = 0;  // items queued, from FHead on, wrapping at the end of FSlots
};
