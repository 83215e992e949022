// Posting messages from other threads to windows of the main thread: order, no merging, the
// limit of the queue, windows that no longer exist, and exceptions reported from a thread.

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/WinApi.h"
#include "support/FormFixture.h"
#include "support/SleepingLoop.h"

namespace {

constexpr UINT kNumbered = WM_USER + 1;

// A hidden window that records the parameters of every message it receives.
class Receiver {
 public:
  Receiver()
      : FWindow(AllocateHWnd([this](TMessage& M) {
          FReceived.push_back({M.WParam, M.LParam});
        })) {}
  ~Receiver() {
    if (FWindow != 0) DeallocateHWnd(FWindow);
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  HWND Window() const { return FWindow; }
  void Deallocate() {
    DeallocateHWnd(FWindow);
    FWindow = 0;
  }
  const std::vector<std::pair<WPARAM, LPARAM>>& Received() const { return FReceived; }

 private:
  HWND FWindow;
  std::vector<std::pair<WPARAM, LPARAM>> FReceived;
};

TEST(PostingThreads, EveryPostArrivesOnceInTheOrderEachThreadPostedIt) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  Receiver Target;
  std::atomic<int> Refused = 0;
  std::vector<std::thread> Posters;
  for (int T = 0; T < kThreads; ++T)
    Posters.emplace_back([&, T] {
      for (int I = 0; I < kEach; ++I)
        if (!PostMessageW(Target.Window(), kNumbered, static_cast<WPARAM>(T), I)) ++Refused;
    });
  // The main thread sleeps in the loop whenever the queue is empty; each post must wake it.
  while (Target.Received().size() + static_cast<size_t>(Refused) < size_t{kThreads * kEach})
    Application->HandleMessage();
  for (std::thread& Poster : Posters)
    Poster.join();
  Headless::RunUntilIdle();

  EXPECT_EQ(Refused, 0);
  ASSERT_EQ(Target.Received().size(), size_t{kThreads * kEach});
  std::vector<LPARAM> Next(kThreads, 0);
  for (const auto& [Thread, Number] : Target.Received()) {
    ASSERT_LT(Thread, WPARAM{kThreads});
    ASSERT_EQ(Number, Next[Thread]) << "thread " << Thread;
    ++Next[Thread];
  }
}

TEST(PostingThreads, IdenticalPostsAreNotMerged) {
  Receiver Target;
  for (int I = 0; I < 3; ++I)
    ASSERT_TRUE(PostMessageW(Target.Window(), kNumbered, 7, 7));
  Headless::RunUntilIdle();
  EXPECT_EQ(Target.Received().size(), 3u);
}

TEST(PostingThreads, PostsWithoutWakingKeepTheOrderAndTheLimitOfAllPosts) {
  Headless::RunUntilIdle();
  Receiver Target;
  for (int I = 0; I < 6; ++I) {
    const bool Posted = I % 2 == 0 ? PostMessageWithoutWaking(Target.Window(), kNumbered, 0, I)
                                   : PostMessageW(Target.Window(), kNumbered, 0, I);
    ASSERT_TRUE(Posted);
  }
  Headless::RunUntilIdle();
  ASSERT_EQ(Target.Received().size(), 6u);
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Target.Received()[I].second, I);

  int Accepted = 0;
  while (Accepted < 10000 && PostMessageWithoutWaking(Target.Window(), kNumbered, 1, 0))
    ++Accepted;
  EXPECT_EQ(Accepted, 10000);
  EXPECT_FALSE(PostMessageWithoutWaking(Target.Window(), kNumbered, 1, 0));
  EXPECT_FALSE(PostMessageW(Target.Window(), kNumbered, 1, 0));
  Headless::RunUntilIdle();
  EXPECT_EQ(Target.Received().size(), 10006u);
}

TEST(PostingThreads, APostWithoutWakingLeavesASleepingLoopAsleepAndAPlainOneWakesIt) {
  Receiver Target;
  EXPECT_TRUE(sleeping_loop::LeavesAsleep(
      [&] { PostMessageWithoutWaking(Target.Window(), kNumbered, 0, 0); }));
  EXPECT_TRUE(sleeping_loop::Wakes([&] { PostMessageW(Target.Window(), kNumbered, 0, 0); }));
  Headless::RunUntilIdle();
  EXPECT_FALSE(Target.Received().empty());  // the sleeping loop delivered it when it woke
}

TEST(PostingThreads, AFullQueueRefusesPostsUntilItDrains) {
  Headless::RunUntilIdle();
  Receiver Target;
  constexpr int kThreads = 2;
  constexpr int kTries = 6000;  // together more than the queue holds
  std::atomic<int> Accepted = 0;
  std::vector<std::thread> Posters;
  for (int T = 0; T < kThreads; ++T)
    Posters.emplace_back([&] {
      for (int I = 0; I < kTries; ++I)
        if (PostMessageW(Target.Window(), kNumbered, 0, I)) ++Accepted;
    });
  for (std::thread& Poster : Posters)
    Poster.join();
  EXPECT_EQ(Accepted, 10000);
  EXPECT_FALSE(PostMessageW(Target.Window(), kNumbered, 1, 0));

  Headless::RunUntilIdle();
  EXPECT_EQ(Target.Received().size(), 10000u);
  EXPECT_TRUE(PostMessageW(Target.Window(), kNumbered, 2, 0));
  Headless::RunUntilIdle();
  ASSERT_EQ(Target.Received().size(), 10001u);
  EXPECT_EQ(Target.Received().back().first, 2u);
}

TEST(PostingThreads, AWindowThatIsGoneRefusesPostsAndLosesWhatWaited) {
  Receiver Target;
  ASSERT_TRUE(PostMessageW(Target.Window(), kNumbered, 0, 0));
  const HWND Gone = Target.Window();
  Target.Deallocate();
  EXPECT_FALSE(IsWindow(Gone));
  bool Refused = false;
  std::thread Poster([&] { Refused = !PostMessageW(Gone, kNumbered, 1, 0); });
  Poster.join();
  EXPECT_TRUE(Refused);
  Headless::RunUntilIdle();
  EXPECT_TRUE(Target.Received().empty());

  auto* Form = new TForm(nullptr);
  Form->Show();
  const HWND FormWindow = Form->Handle();
  ASSERT_TRUE(PostMessageW(FormWindow, kNumbered, 0, 0));
  delete Form;
  EXPECT_FALSE(PostMessageW(FormWindow, kNumbered, 0, 0));
  Headless::RunUntilIdle();
}

TEST(PostingThreads, AnExceptionHandledOnAnotherThreadIsReportedOnTheMainThread) {
  std::vector<std::pair<std::thread::id, String>> Reports;
  Application->SetOnException([&](TObject*, const Exception& E) {
    Reports.emplace_back(std::this_thread::get_id(), E.Message());
  });
  std::thread Worker([] {
    try {
      throw Exception(u"from a worker");
    } catch (...) {
      Application->HandleException(nullptr);
    }
  });
  Worker.join();
  EXPECT_TRUE(Reports.empty());
  Headless::RunUntilIdle();
  Application->SetOnException(nullptr);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].first, std::this_thread::get_id());
  EXPECT_EQ(Reports[0].second, u"from a worker");
}

// Throws and reports on a thread of its own, one exception per message, in order.
void ReportFromAnotherThread(std::initializer_list<const char16_t*> Messages) {
  std::thread Worker([Messages] {
    for (const char16_t* Message : Messages) {
      try {
        throw Exception(Message);
      } catch (...) {
        Application->HandleException(nullptr);
      }
    }
  });
  Worker.join();
}

// A report made while the program's posts fill the queue waits for them, and then arrives by
// itself: no later report or post has to push it through.
TEST(PostingThreads, ReportsMadeWhileTheQueueIsFullArriveInOrderWhenItDrains) {
  Headless::RunUntilIdle();
  Receiver Target;
  std::thread Filler([&] {
    while (PostMessageW(Target.Window(), kNumbered, 0, 0)) {
    }
  });
  Filler.join();
  std::vector<String> Reports;
  Application->SetOnException(
      [&](TObject*, const Exception& E) { Reports.push_back(E.Message()); });
  ReportFromAnotherThread({u"first", u"second", u"third"});
  Headless::RunUntilIdle();
  Application->SetOnException(nullptr);
  EXPECT_EQ(Target.Received().size(), 10000u);
  EXPECT_EQ(Reports, (std::vector<String>{u"first", u"second", u"third"}));
}

// The message box runs a nested loop for each report: a report made meanwhile waits until the
// box is closed instead of opening on top of it.
TEST(PostingThreads, AReportMadeWhileAHandlerRunsTheLoopWaitsUntilItReturns) {
  std::vector<std::string> Events;
  Application->SetOnException([&](TObject*, const Exception& E) {
    const std::string Message = StringToUtf8(E.Message());
    Events.push_back("begin " + Message);
    if (Message == "first") ReportFromAnotherThread({u"second"});
    Application->ProcessMessages();
    Events.push_back("end " + Message);
  });
  ReportFromAnotherThread({u"first"});
  Headless::RunUntilIdle();
  Application->SetOnException(nullptr);
  EXPECT_EQ(Events,
            (std::vector<std::string>{"begin first", "end first", "begin second", "end second"}));
}

}  // namespace
