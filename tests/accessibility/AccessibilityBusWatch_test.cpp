// Whether accessibility is wanted, as the thread that asks the accessibility bus hears it: on a
// private session bus of the test's own, a stand-in for the AT-SPI bus launcher owns
// org.a11y.Bus and answers the question and announces changes as the launcher does, from the
// test's own thread, so that every step happens in a known order.

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "library/accessibility/KyAccessibility.h"
#include "library/accessibility/KyAccessibilityBusWatch.h"
#include "platform/LoopHook.h"
#include "platform/backends/headless/Headless.h"

namespace {

// A dbus-daemon of the test program's own, for all its tests (libdbus reads the session bus's
// address once per process). Ended by its pid.
class PrivateBus {
 public:
  PrivateBus() {
    char Folder[] = "/tmp/tessaly-bus-XXXXXX";
    if (mkdtemp(Folder) == nullptr) return;
    FFolder = Folder;
    const std::string Config = FFolder + "/bus.conf";
    std::ofstream(Config) << "<busconfig><type>session</type><listen>unix:dir=" << FFolder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const std::string Command =
        "dbus-daemon --config-file=" + Config + " --fork --print-address=1 --print-pid=1";
    FILE* Output = popen(Command.c_str(), "r");
    if (Output == nullptr) return;
    char Line[512];
    if (fgets(Line, sizeof Line, Output) != nullptr) FAddress = Trimmed(Line);
    if (fgets(Line, sizeof Line, Output) != nullptr) FPid = std::atoi(Line);
    pclose(Output);
    if (!FAddress.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", FAddress.c_str(), 1);
  }
  ~PrivateBus() {
    if (FPid > 0) kill(FPid, SIGTERM);
    if (!FFolder.empty()) std::system(("rm -rf " + FFolder).c_str());
  }
  bool Running() const { return !FAddress.empty() && FPid > 0; }
  const std::string& Address() const { return FAddress; }

 private:
  static std::string Trimmed(std::string Text) {
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
      Text.pop_back();
    return Text;
  }
  std::string FFolder;
  std::string FAddress;
  pid_t FPid = 0;
};

PrivateBus& Bus() {
  static PrivateBus Kept;
  return Kept;
}

// The launcher's part: owns org.a11y.Bus, answers org.a11y.Status's GetAll, and announces
// property changes with PropertiesChanged.
class StatusService {
 public:
  StatusService() {
    DBusError Error;
    dbus_error_init(&Error);
    FConnection = dbus_connection_open_private(Bus().Address().c_str(), &Error);
    if (FConnection != nullptr && !dbus_bus_register(FConnection, &Error)) {
      dbus_connection_close(FConnection);
      dbus_connection_unref(FConnection);
      FConnection = nullptr;
    }
    if (FConnection != nullptr)
      FOwned = dbus_bus_request_name(FConnection, "org.a11y.Bus", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                     &Error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&Error);
  }
  ~StatusService() {
    if (FConnection == nullptr) return;
    dbus_connection_close(FConnection);
    dbus_connection_unref(FConnection);
  }
  bool Ready() const { return FOwned; }

  // Waits for the question (GetAll of org.a11y.Status) and answers it.
  void Answer(bool IsEnabled, bool ScreenReaderEnabled) {
    for (;;) {
      dbus_connection_read_write(FConnection, -1);
      while (DBusMessage* Question = dbus_connection_pop_message(FConnection)) {
        const bool Asked =
            dbus_message_is_method_call(Question, "org.freedesktop.DBus.Properties", "GetAll");
        if (Asked) {
          DBusMessage* Reply = dbus_message_new_method_return(Question);
          DBusMessageIter Arguments;
          dbus_message_iter_init_append(Reply, &Arguments);
          AppendProperties(
              &Arguments, {{"IsEnabled", IsEnabled}, {"ScreenReaderEnabled", ScreenReaderEnabled}});
          dbus_connection_send(FConnection, Reply, nullptr);
          dbus_connection_flush(FConnection);
          dbus_message_unref(Reply);
        }
        dbus_message_unref(Question);
        if (Asked) return;
      }
    }
  }

  // Announces that a property of Interface changed, as the launcher does when a desktop
  // setting changes.
  void Announce(const char* Interface, const char* Property, bool Value) {
    DBusMessage* Signal = dbus_message_new_signal(
        "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged");
    DBusMessageIter Arguments;
    dbus_message_iter_init_append(Signal, &Arguments);
    dbus_message_iter_append_basic(&Arguments, DBUS_TYPE_STRING, &Interface);
    AppendProperties(&Arguments, {{Property, Value}});
    DBusMessageIter Invalidated;
    dbus_message_iter_open_container(&Arguments, DBUS_TYPE_ARRAY, "s", &Invalidated);
    dbus_message_iter_close_container(&Arguments, &Invalidated);
    dbus_connection_send(FConnection, Signal, nullptr);
    dbus_connection_flush(FConnection);
    dbus_message_unref(Signal);
  }

 private:
  static void AppendProperties(DBusMessageIter* Arguments,
                               const std::vector<std::pair<const char*, bool>>& Properties) {
    DBusMessageIter Dictionary;
    dbus_message_iter_open_container(Arguments, DBUS_TYPE_ARRAY, "{sv}", &Dictionary);
    for (const auto& [Name, Value] : Properties) {
      DBusMessageIter Entry;
      DBusMessageIter Variant;
      const dbus_bool_t Flag = Value ? TRUE : FALSE;
      dbus_message_iter_open_container(&Dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &Entry);
      dbus_message_iter_append_basic(&Entry, DBUS_TYPE_STRING, &Name);
      dbus_message_iter_open_container(&Entry, DBUS_TYPE_VARIANT, "b", &Variant);
      dbus_message_iter_append_basic(&Variant, DBUS_TYPE_BOOLEAN, &Flag);
      dbus_message_iter_close_container(&Entry, &Variant);
      dbus_message_iter_close_container(&Dictionary, &Entry);
    }
    dbus_message_iter_close_container(Arguments, &Dictionary);
  }

  DBusConnection* FConnection = nullptr;
  bool FOwned = false;
};

// What the watch's thread reported: how often accessibility was wanted, and whether the test
// had already sent the announcement that should turn it on each time.
class Reports {
 public:
  void Heard() {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FExpectedEach.push_back(FExpected.load());
    FChanged.notify_all();
  }
  void Expect() { FExpected = true; }
  // Waits for the first report (the thread reports what the bus sends, in order).
  std::vector<bool> First() {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [this] { return !FExpectedEach.empty(); });
    return FExpectedEach;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<bool> FExpectedEach;
  std::atomic<bool> FExpected{false};
};

class BusWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Bus().Running()) << "dbus-daemon could not be started";
    ASSERT_TRUE(Service.Ready()) << "the stand-in could not own org.a11y.Bus";
  }
  void TearDown() override { KyStopBusWatch(); }

  StatusService Service;
  Reports Heard;
};

struct WantedCase {
  const char* Name;
  bool IsEnabled;
  bool ScreenReaderEnabled;
};

TEST_F(BusWatchTest, AnAnswerThatSaysWantedTurnsItOn) {
  for (const WantedCase& Case :
       {WantedCase{"IsEnabled", true, false}, WantedCase{"ScreenReaderEnabled", false, true},
        WantedCase{"both", true, true}}) {
    SCOPED_TRACE(Case.Name);
    Reports Heard;
    Heard.Expect();
    ASSERT_TRUE(KyStartBusWatch([&Heard] { Heard.Heard(); }));
    Service.Answer(Case.IsEnabled, Case.ScreenReaderEnabled);
    EXPECT_EQ(Heard.First(), std::vector<bool>{true});
    KyStopBusWatch();
  }
}

// Nothing wanted at first: the answer, a change to false and a change of another interface's
// property leave it off; the first change to true turns it on. The bus keeps one sender's
// messages in order, so the report, when it comes, says whether anything before it was taken
// for "wanted".
TEST_F(BusWatchTest, ItStaysOffUntilTheBusSaysWantedLater) {
  for (const char* Property : {"IsEnabled", "ScreenReaderEnabled"}) {
    SCOPED_TRACE(Property);
    Reports Heard;
    ASSERT_TRUE(KyStartBusWatch([&Heard] { Heard.Heard(); }));
    Service.Answer(false, false);
    Service.Announce("org.a11y.Status", "ScreenReaderEnabled", false);
    Service.Announce("org.a11y.Status", "IsEnabled", false);
    Service.Announce("org.example.Other", Property, true);
    Heard.Expect();
    Service.Announce("org.a11y.Status", Property, true);
    EXPECT_EQ(Heard.First(), std::vector<bool>{true});
    KyStopBusWatch();
  }
}

TEST_F(BusWatchTest, StoppingEndsAThreadThatIsStillListening) {
  Reports Heard;
  ASSERT_TRUE(KyStartBusWatch([&Heard] { Heard.Heard(); }));
  Service.Answer(false, false);
  KyStopBusWatch();  // returns only once the thread has ended
  ASSERT_TRUE(KyStartBusWatch([&Heard] { Heard.Heard(); }));
  Heard.Expect();
  Service.Answer(true, false);
  EXPECT_EQ(Heard.First(), std::vector<bool>{true});
}

// The program's own start: TESSALY_ACCESSIBILITY=0 never asks; without it the question waits
// for the loop's first idle moment and is then asked on the bus.
class StartTest : public BusWatchTest {
 protected:
  void TearDown() override {
    KyAccessibilityFinalization();
    unsetenv("TESSALY_ACCESSIBILITY");
    BusWatchTest::TearDown();
  }
};

TEST_F(StartTest, ZeroNeverAsks) {
  setenv("TESSALY_ACCESSIBILITY", "0", 1);
  KyAccessibilityStartWhenWanted();
  EXPECT_EQ(CurrentLoopHook(), nullptr);
  Headless::RunUntilIdle();
  EXPECT_FALSE(KyAccessibilityEnabled());
}

TEST_F(StartTest, UnsetAsksAfterTheFirstIdleMoment) {
  unsetenv("TESSALY_ACCESSIBILITY");
  KyAccessibilityStartWhenWanted();
  EXPECT_NE(CurrentLoopHook(), nullptr) << "the question waits for the loop";
  EXPECT_FALSE(KyAccessibilityEnabled());
  Headless::RunUntilIdle();
  EXPECT_EQ(CurrentLoopHook(), nullptr) << "the starter leaves the loop once it has asked";
  Service.Answer(false, false);  // returns once the question has arrived
  Headless::RunUntilIdle();
  EXPECT_FALSE(KyAccessibilityEnabled());
}

}  // namespace
