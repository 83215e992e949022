#include "library/accessibility/KyAccessibility.h"

#include <dlfcn.h>

#include <glib.h>

#include <cstdlib>
#include <map>
#include <string>

#include "library/accessibility/KyAccessibilityBusWatch.h"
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

// ---- Asking the accessibility bus (KyAccessibilityBusWatch.h), whose thread posts to a window
// of the main thread, which turns accessibility on.

HWND& Reply() {
  static HWND Window = 0;
  return Window;
}

void StopWatch() {
  KyStopBusWatch();
  if (Reply() != 0) DeallocateHWnd(Reply());
  Reply() = 0;
}

void StartWatch() {
  if (Reply() != 0) return;
  Reply() = AllocateHWnd([](TMessage&) { KyAccessibilityEnable(TKyAccessibilityBridge::OnBus); });
  const HWND Window = Reply();
  if (!KyStartBusWatch([Window] { PostMessageW(Window, WM_USER, 0, 0); })) StopWatch();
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

}  // namespace

void KyAccessibilityStartWhenWanted() {
  const char* Setting = std::getenv("TESSALY_ACCESSIBILITY");
  if (Setting != nullptr && std::string(Setting) == "1") {
    KyAccessibilityEnable(TKyAccessibilityBridge::OnBus);
    return;
  }
  if ((Setting != nullptr && std::string(Setting) == "0") || !KySessionBusExists()) return;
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
