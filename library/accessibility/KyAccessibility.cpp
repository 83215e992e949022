#include "library/accessibility/KyAccessibility.h"

#include <dlfcn.h>
#include <gio/gio.h>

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

struct BusWatch {
  std::thread Thread;
  GMainContext* Context = nullptr;
  GMainLoop* Loop = nullptr;
  GCancellable* Cancel = nullptr;  // ends the questions under way when the program ends
  HWND Reply = 0;                  // main thread's window that turns accessibility on
};

BusWatch& Watch() {
  static BusWatch Kept;
  return Kept;
}

bool WantedIn(GVariant* Properties) {
  gboolean Enabled = FALSE;
  gboolean ScreenReader = FALSE;
  g_variant_lookup(Properties, "IsEnabled", "b", &Enabled);
  g_variant_lookup(Properties, "ScreenReaderEnabled", "b", &ScreenReader);
  return Enabled || ScreenReader;
}

void OnStatusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* Parameters, gpointer) {
  GVariant* Changed = g_variant_get_child_value(Parameters, 1);
  if (WantedIn(Changed)) PostMessageW(Watch().Reply, WM_USER, 0, 0);
  g_variant_unref(Changed);
}

// A session bus is looked for only where one exists: asking GIO for it elsewhere could start
// one.
bool SessionBusExists() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  return Runtime != nullptr &&
         g_file_test((std::string(Runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

void AskBus(GMainContext* Context, GMainLoop* Loop, GCancellable* Cancel) {
  g_main_context_push_thread_default(Context);
  GDBusConnection* Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, Cancel, nullptr);
  if (Bus != nullptr) {
    const guint Subscription = g_dbus_connection_signal_subscribe(
        Bus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, OnStatusChanged, nullptr,
        nullptr);
    GVariant* Reply = g_dbus_connection_call_sync(
        Bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, Cancel, nullptr);
    if (Reply != nullptr) {
      GVariant* Properties = g_variant_get_child_value(Reply, 0);
      if (WantedIn(Properties)) PostMessageW(Watch().Reply, WM_USER, 0, 0);
      g_variant_unref(Properties);
      g_variant_unref(Reply);
    }
    g_main_loop_run(Loop);
    g_dbus_connection_signal_unsubscribe(Bus, Subscription);
    g_object_unref(Bus);
  }
  g_main_context_pop_thread_default(Context);
}

gboolean QuitLoop(gpointer Loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(Loop));
  return G_SOURCE_REMOVE;
}

void StopWatch() {
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) {
    g_cancellable_cancel(Kept.Cancel);
    // A source of the thread's context, not g_main_loop_quit: a quit that came before the
    // thread's loop began would be lost, and the loop would never end.
    GSource* Quit = g_idle_source_new();
    g_source_set_callback(Quit, QuitLoop, Kept.Loop, nullptr);
    g_source_attach(Quit, Kept.Context);
    g_source_unref(Quit);
    Kept.Thread.join();
  }
  if (Kept.Cancel != nullptr) g_object_unref(Kept.Cancel);
  if (Kept.Loop != nullptr) g_main_loop_unref(Kept.Loop);
  if (Kept.Context != nullptr) g_main_context_unref(Kept.Context);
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
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) return;
  Kept.Reply =
      AllocateHWnd([](TMessage&) { KyAccessibilityEnable(TKyAccessibilityBridge::OnBus); });
  Kept.Context = g_main_context_new();
  Kept.Loop = g_main_loop_new(Kept.Context, FALSE);
  Kept.Cancel = g_cancellable_new();
  Kept.Thread = std::thread(AskBus, Kept.Context, Kept.Loop, Kept.Cancel);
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
