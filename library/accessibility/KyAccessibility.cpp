#include "library/accessibility/KyAccessibility.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "library/accessibility/KyAccessibilityEvents.h"
#include "library/accessibility/KyAccessibleObject.h"
#include "platform/Forms.h"
#include "platform/LoopHook.h"
#include "platform/WinApi.h"

// GObject's type macros expand to C casts.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace {

// ---- What ATK asks of a toolkit: the root, the toolkit's name, and global event listeners
// (the bridge hears every object's signals through these).

struct GlobalListener {
  guint Signal = 0;
  gulong Hook = 0;
};

std::map<guint, GlobalListener>& Listeners() {
  static std::map<guint, GlobalListener> Installed;
  return Installed;
}

// EventType is "Atk:TypeName:signal-name", as the bridge writes it.
guint AddGlobalEventListener(GSignalEmissionHook Listener, const gchar* EventType) {
  gchar** Parts = g_strsplit(EventType, ":", 3);
  guint Id = 0;
  if (g_strv_length(Parts) == 3) {
    const GType Type = g_type_from_name(Parts[1]);
    if (Type != 0) {
      gpointer Class =
          G_TYPE_IS_INTERFACE(Type) ? g_type_default_interface_ref(Type) : g_type_class_ref(Type);
      const guint Signal = g_signal_lookup(Parts[2], Type);
      if (Signal != 0) {
        static guint NextId = 1;
        Id = NextId++;
        Listeners()[Id] = {Signal,
                           g_signal_add_emission_hook(Signal, 0, Listener, nullptr, nullptr)};
      }
      if (G_TYPE_IS_INTERFACE(Type))
        g_type_default_interface_unref(Class);
      else
        g_type_class_unref(Class);
    }
  }
  g_strfreev(Parts);
  return Id;
}

void RemoveGlobalEventListener(guint Id) {
  const auto Found = Listeners().find(Id);
  if (Found == Listeners().end()) return;
  g_signal_remove_emission_hook(Found->second.Signal, Found->second.Hook);
  Listeners().erase(Found);
}

AtkObject* GetRoot() {
  return KyAccessibilityEnabled() ? KyAccessibleRootObject() : nullptr;
}
const gchar* GetToolkitName() {
  return "Tessaly";
}
const gchar* GetToolkitVersion() {
  return "1";
}

void InstallToolkit() {
  auto* Util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  Util->add_global_event_listener = AddGlobalEventListener;
  Util->remove_global_event_listener = RemoveGlobalEventListener;
  Util->get_root = GetRoot;
  Util->get_toolkit_name = GetToolkitName;
  Util->get_toolkit_version = GetToolkitVersion;
}

// ---- The loop's guest: GLib's default context (the bridge's bus connection) is served on
// every turn and watched while the loop sleeps; the tree is looked at when the queue empties.

class AccessibilityGuest : public TLoopHook {
 public:
  explicit AccessibilityGuest(bool ServeBus) : FServeBus(ServeBus) {}

  void Turn(bool Idle) override {
    if (FServeBus) g_main_context_iteration(FContext, FALSE);
    if (Idle) KyAccessibilityLook();
  }

  void BeforeSleep(std::vector<pollfd>& Descriptors, int& TimeoutMs) override {
    FPolling = false;
    if (!FServeBus || !g_main_context_acquire(FContext)) return;
    gint Priority = 0;
    g_main_context_prepare(FContext, &Priority);
    FPriority = Priority;
    gint Timeout = -1;
    FFds.resize(8);
    gint Needed;
    while ((Needed = g_main_context_query(FContext, Priority, &Timeout, FFds.data(),
                                          static_cast<gint>(FFds.size()))) >
           static_cast<gint>(FFds.size()))
      FFds.resize(static_cast<size_t>(Needed));
    FFds.resize(static_cast<size_t>(Needed));
    for (const GPollFD& Fd : FFds)
      Descriptors.push_back({Fd.fd, static_cast<short>(Fd.events), 0});
    if (Timeout >= 0 && (TimeoutMs < 0 || Timeout < TimeoutMs)) TimeoutMs = Timeout;
    FPolling = true;
  }

  void AfterSleep(const std::vector<pollfd>& Descriptors, size_t First) override {
    if (!FPolling) return;
    for (size_t I = 0; I < FFds.size() && First + I < Descriptors.size(); ++I)
      FFds[I].revents = static_cast<gushort>(Descriptors[First + I].revents);
    if (g_main_context_check(FContext, FPriority, FFds.data(), static_cast<gint>(FFds.size())))
      g_main_context_dispatch(FContext);
    g_main_context_release(FContext);
    FPolling = false;
  }

 private:
  GMainContext* FContext = g_main_context_default();  // where the bridge's connection lives
  bool FServeBus = false;
  bool FPolling = false;  // between a prepare and its check, holding the context
  gint FPriority = 0;
  std::vector<GPollFD> FFds;
};

struct Enablement {
  bool On = false;
  std::unique_ptr<AccessibilityGuest> Guest;
  void* Bridge = nullptr;  // the ATK bridge's library, once loaded
};

Enablement& Current() {
  static Enablement Kept;
  return Kept;
}

// The bridge is loaded only when wanted: it brings the AT-SPI client library and a bus
// connection that a program nobody listens to should not pay for.
void* LoadBridge() {
  void* Library = dlopen("libatk-bridge-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) return nullptr;
  using InitFunction = int (*)(int*, char***);
  auto Init = reinterpret_cast<InitFunction>(dlsym(Library, "atk_bridge_adaptor_init"));
  if (Init == nullptr || Init(nullptr, nullptr) != 0) {
    dlclose(Library);
    return nullptr;
  }
  return Library;
}

// ---- The background question to the accessibility bus
//
// Asked with libdbus, which the window system's library has loaded and used already: GIO's
// bus client would bring its own threads and a megabyte of pages into every program, also
// those that nobody ever reads.

struct BusWatch {
  std::thread Thread;
  int Stop = -1;   // an eventfd: readable when the program ends
  HWND Reply = 0;  // main thread's window that turns accessibility on
};

BusWatch& Watch() {
  static BusWatch Kept;
  return Kept;
}

// Reads an a{sv} of org.a11y.Status; true when IsEnabled or ScreenReaderEnabled is true.
bool WantedIn(DBusMessageIter* Dictionary) {
  bool Wanted = false;
  if (dbus_message_iter_get_arg_type(Dictionary) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter Entries;
  dbus_message_iter_recurse(Dictionary, &Entries);
  while (dbus_message_iter_get_arg_type(&Entries) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter Entry;
    dbus_message_iter_recurse(&Entries, &Entry);
    const char* Name = nullptr;
    if (dbus_message_iter_get_arg_type(&Entry) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&Entry, static_cast<void*>(&Name));
      dbus_message_iter_next(&Entry);
      DBusMessageIter Value;
      dbus_message_iter_recurse(&Entry, &Value);
      dbus_bool_t Flag = FALSE;
      if (dbus_message_iter_get_arg_type(&Value) == DBUS_TYPE_BOOLEAN) {
        dbus_message_iter_get_basic(&Value, static_cast<void*>(&Flag));
        if (Flag &&
            (std::string(Name) == "IsEnabled" || std::string(Name) == "ScreenReaderEnabled"))
          Wanted = true;
      }
    }
    dbus_message_iter_next(&Entries);
  }
  return Wanted;
}

void Answer(DBusMessage* Message) {
  DBusMessageIter Arguments;
  if (!dbus_message_iter_init(Message, &Arguments)) return;
  // PropertiesChanged carries the interface's name first; GetAll's reply only the dictionary.
  if (dbus_message_get_type(Message) == DBUS_MESSAGE_TYPE_SIGNAL) {
    const char* Interface = nullptr;
    if (dbus_message_iter_get_arg_type(&Arguments) != DBUS_TYPE_STRING) return;
    dbus_message_iter_get_basic(&Arguments, static_cast<void*>(&Interface));
    if (std::string(Interface) != "org.a11y.Status") return;
    dbus_message_iter_next(&Arguments);
  }
  if (WantedIn(&Arguments)) PostMessageW(Watch().Reply, WM_USER, 0, 0);
}

void AskBus(int Stop) {
  DBusError Error;
  dbus_error_init(&Error);
  DBusConnection* Bus = dbus_bus_get_private(DBUS_BUS_SESSION, &Error);
  if (Bus == nullptr) {
    dbus_error_free(&Error);
    return;
  }
  dbus_connection_set_exit_on_disconnect(Bus, FALSE);
  dbus_bus_add_match(Bus,
                     "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                     "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                     nullptr);
  DBusMessage* Question = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                       "org.freedesktop.DBus.Properties", "GetAll");
  const char* Interface = "org.a11y.Status";
  dbus_message_append_args(Question, DBUS_TYPE_STRING, &Interface, DBUS_TYPE_INVALID);
  dbus_message_set_auto_start(Question, FALSE);
  DBusPendingCall* Pending = nullptr;
  dbus_connection_send_with_reply(Bus, Question, &Pending, DBUS_TIMEOUT_INFINITE);
  dbus_message_unref(Question);
  int Descriptor = -1;
  dbus_connection_get_unix_fd(Bus, &Descriptor);
  for (;;) {
    dbus_connection_read_write(Bus, 0);
    if (Pending != nullptr && dbus_pending_call_get_completed(Pending)) {
      DBusMessage* Reply = dbus_pending_call_steal_reply(Pending);
      if (Reply != nullptr) {
        if (dbus_message_get_type(Reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) Answer(Reply);
        dbus_message_unref(Reply);
      }
      dbus_pending_call_unref(Pending);
      Pending = nullptr;
    }
    while (DBusMessage* Message = dbus_connection_pop_message(Bus)) {
      if (dbus_message_is_signal(Message, "org.freedesktop.DBus.Properties", "PropertiesChanged"))
        Answer(Message);
      dbus_message_unref(Message);
    }
    if (!dbus_connection_get_is_connected(Bus)) break;
    pollfd Watched[2] = {{Stop, POLLIN, 0}, {Descriptor, POLLIN, 0}};
    if (poll(Watched, 2, -1) < 0 && errno != EINTR) break;
    if ((Watched[0].revents & POLLIN) != 0) break;
  }
  if (Pending != nullptr) {
    dbus_pending_call_cancel(Pending);
    dbus_pending_call_unref(Pending);
  }
  dbus_connection_close(Bus);
  dbus_connection_unref(Bus);
}

// A session bus is looked for only where one exists: libdbus would otherwise try to start one.
bool SessionBusExists() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  return Runtime != nullptr && access((std::string(Runtime) + "/bus").c_str(), F_OK) == 0;
}

void StartWatch() {
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) return;
  // libdbus is used from this thread and by the window system's library on the main thread.
  if (!dbus_threads_init_default()) return;
  Kept.Stop = eventfd(0, EFD_CLOEXEC);
  if (Kept.Stop < 0) return;
  Kept.Reply =
      AllocateHWnd([](TMessage&) { KyAccessibilityEnable(TKyAccessibilityBridge::OnBus); });
  Kept.Thread = std::thread(AskBus, Kept.Stop);
}

// Starts the question at the loop's first idle turn and leaves the loop at once.
class FirstIdle : public TLoopHook {
 public:
  void Turn(bool Idle) override {
    if (!Idle) return;
    if (CurrentLoopHook() == this) SetLoopHook(nullptr);
    StartWatch();
  }
  void BeforeSleep(std::vector<pollfd>&, int&) override {}
  void AfterSleep(const std::vector<pollfd>&, size_t) override {}
};

void StopWatch() {
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) {
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = write(Kept.Stop, &One, sizeof One);
    Kept.Thread.join();
  }
  if (Kept.Stop >= 0) close(Kept.Stop);
  if (Kept.Reply != 0) DeallocateHWnd(Kept.Reply);
  Kept = BusWatch();
}

}  // namespace

void KyAccessibilityStartWhenWanted() {
  const char* Setting = std::getenv("TESSALY_ACCESSIBILITY");
  if (Setting != nullptr && std::string(Setting) == "1") {
    KyAccessibilityEnable(TKyAccessibilityBridge::OnBus);
    return;
  }
  if ((Setting != nullptr && std::string(Setting) == "0") || !SessionBusExists()) return;
  // The question waits for the loop's first idle moment, after the first frame: a thread and
  // a bus connection made while the program starts would delay its window on a busy machine.
  static FirstIdle Starter;
  if (CurrentLoopHook() == nullptr) SetLoopHook(&Starter);
}

void KyAccessibilityEnable(TKyAccessibilityBridge Bridge) {
  Enablement& State = Current();
  if (State.On) return;
  State.On = true;
  InstallToolkit();
  KyAccessibleRootObject();
  if (Bridge == TKyAccessibilityBridge::OnBus) State.Bridge = LoadBridge();
  State.Guest = std::make_unique<AccessibilityGuest>(State.Bridge != nullptr);
  SetLoopHook(State.Guest.get());
  KyAccessibilityLook();
}

bool KyAccessibilityEnabled() {
  return Current().On;
}

AtkObject* KyAccessibilityRoot() {
  return KyAccessibilityEnabled() ? KyAccessibleRootObject() : nullptr;
}

void KyAccessibilityFinalization() {
  if (dynamic_cast<FirstIdle*>(CurrentLoopHook()) != nullptr) SetLoopHook(nullptr);
  StopWatch();
  Enablement& State = Current();
  if (!State.On) return;
  if (State.Bridge != nullptr) {
    // The bridge lets go of the root and its listeners before the objects go.
    using CleanupFunction = void (*)();
    auto Cleanup =
        reinterpret_cast<CleanupFunction>(dlsym(State.Bridge, "atk_bridge_adaptor_cleanup"));
    if (Cleanup != nullptr) Cleanup();
  }
  if (CurrentLoopHook() == State.Guest.get()) SetLoopHook(nullptr);
  State.Guest.reset();
  KyAccessibilityForget();
  KyReleaseAccessibleObjects();
  State.On = false;
}
