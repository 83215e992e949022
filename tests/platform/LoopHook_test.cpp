// The loop's guest: a service with event sources of its own is served by every loop, a modal
// one too. Each turn calls it (once more after the queue has been emptied and painted), and a
// sleeping loop watches its descriptors and hands back what poll found, also on the offscreen
// backend, which otherwise sleeps on a futex that no descriptor can wake.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

#include "platform/Dialogs.h"
#include "platform/LoopHook.h"
#include "support/FormFixture.h"

namespace {

// A guest whose descriptor is readable from the start, so that a loop that watches it wakes at
// once; one that does not would sleep for ever.
class ReadyGuest : public TLoopHook {
 public:
  ReadyGuest() {
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = write(FDescriptor, &One, sizeof One);
    SetLoopHook(this);
  }
  ~ReadyGuest() override {
    SetLoopHook(nullptr);
    close(FDescriptor);
  }
  void Turn(bool Idle) override { Turns.push_back(Idle); }
  void BeforeSleep(std::vector<pollfd>& Descriptors, int& TimeoutMs) override {
    Descriptors.push_back({FDescriptor, POLLIN, 0});
    TimeoutMsSeen = TimeoutMs;
  }
  void AfterSleep(const std::vector<pollfd>& Descriptors, size_t First) override {
    ASSERT_LT(First, Descriptors.size());
    EXPECT_EQ(Descriptors[First].fd, FDescriptor);
    ReadableAfterSleep = (Descriptors[First].revents & POLLIN) != 0;
  }

  std::vector<bool> Turns;
  int TimeoutMsSeen = 0;
  bool ReadableAfterSleep = false;

 private:
  int FDescriptor = eventfd(0, EFD_CLOEXEC);
};

TEST(LoopHook, AnIdleTurnCallsTheGuestTwiceAndASleepWatchesItsDescriptor) {
  ShownForm Form;
  Headless::RunUntilIdle();
  ReadyGuest Guest;
  Application->HandleMessage();  // nothing queued: pump, paint, sleep
  EXPECT_EQ(Guest.Turns, (std::vector<bool>{false, true}));
  EXPECT_EQ(Guest.TimeoutMsSeen, -1);
  EXPECT_TRUE(Guest.ReadableAfterSleep);
}

TEST(LoopHook, RunningUntilIdleLooksOnceTheQueueIsEmpty) {
  ShownForm Form;
  ReadyGuest Guest;
  Headless::RunUntilIdle();
  ASSERT_FALSE(Guest.Turns.empty());
  EXPECT_TRUE(Guest.Turns.back());
}

TEST(LoopHook, AModalLoopServesTheGuest) {
  ShownForm Form;
  Headless::RunUntilIdle();
  ReadyGuest Guest;
  size_t TurnsWhileOpen = 0;
  Headless::WhenIdle([&] {
    TurnsWhileOpen = Guest.Turns.size();
    if (TCustomForm* Box = Headless::FindForm(Application->Title())) Box->SetModalResult(mrOk);
  });
  ShowMessage(u"served");
  EXPECT_GT(TurnsWhileOpen, 0u);
}

}  // namespace
