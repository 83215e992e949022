// The ring that holds the message queue: first in, first out across its wrap and its growth
// and after a burst it gave back, and what a taken item held released at once.

#include "platform/detail/RingQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RingQueue, KeepsOrderAcrossWrapAndGrowth) {
  RingQueue<int> Queue;
  int Pushed = 0, Popped = 0;
  // Pushes run ahead of pops by a margin that keeps growing, so the ring wraps at each size
  // and grows while wrapped.
  for (int Round = 1; Round <= 300; ++Round) {
    for (int I = 0; I < Round % 7 + 2; ++I) {
      int Item = Pushed++;
      Queue.push_back(std::move(Item));
    }
    ASSERT_EQ(Queue.front(), Popped);
    Queue.pop_front();
    ++Popped;
  }
  EXPECT_EQ(Queue.size(), static_cast<size_t>(Pushed - Popped));
  while (!Queue.empty()) {
    ASSERT_EQ(Queue.front(), Popped++);
    Queue.pop_front();
  }
  EXPECT_EQ(Popped, Pushed);
}

TEST(RingQueue, ReleasesWhatATakenItemHeld) {
  RingQueue<std::shared_ptr<int>> Queue;
  auto Held = std::make_shared<int>(1);
  Queue.push_back(std::shared_ptr<int>(Held));
  Queue.push_back(std::make_shared<int>(2));
  EXPECT_EQ(Held.use_count(), 2);
  Queue.pop_front();
  EXPECT_EQ(Held.use_count(), 1);
  EXPECT_EQ(*Queue.front(), 2);
}

TEST(RingQueue, KeepsOrderWhenUsedAgainAfterABurst) {
  RingQueue<std::shared_ptr<int>> Queue;
  for (int I = 0; I < 20000; ++I)
    Queue.push_back(std::make_shared<int>(I));
  for (int I = 0; I < 20000; ++I) {
    ASSERT_EQ(*Queue.front(), I);
    Queue.pop_front();
  }
  EXPECT_TRUE(Queue.empty());
  // Used again from empty: the same order.
  for (int I = 0; I < 100; ++I)
    Queue.push_back(std::make_shared<int>(I));
  for (int I = 0; I < 100; ++I) {
    ASSERT_EQ(*Queue.front(), I);
    Queue.pop_front();
  }
}

}  // namespace
