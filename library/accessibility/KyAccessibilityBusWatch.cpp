#include "library/accessibility/KyAccessibilityBusWatch.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

// Asked with libdbus, which the window system's library has loaded and used already: GIO's
// bus client would bring its own threads and a megabyte of pages into every program, also
// those that nobody ever reads.

namespace {

struct BusWatch {
  std::thread Thread;
  int Stop = -1;  // an eventfd: readable when the thread is to end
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
      if (dbus_message_iter_get_arg_type(&Entry) == DBUS_TYPE_VARIANT) {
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
    }
    dbus_message_iter_next(&Entries);
  }
  return Wanted;
}

bool Wanted(DBusMessage* Message) {
  DBusMessageIter Arguments;
  if (!dbus_message_iter_init(Message, &Arguments)) return false;
  // PropertiesChanged carries the interface's name first; GetAll's reply only the dictionary.
  if (dbus_message_get_type(Message) == DBUS_MESSAGE_TYPE_SIGNAL) {
    const char* Interface = nullptr;
    if (dbus_message_iter_get_arg_type(&Arguments) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&Arguments, static_cast<void*>(&Interface));
    if (std::string(Interface) != "org.a11y.Status") return false;
    dbus_message_iter_next(&Arguments);
  }
  return WantedIn(&Arguments);
}

void AskBus(int Stop, const std::function<void()>& Wanted) {
  // A background question: the program's own threads, and the window system drawing its
  // first frame, go first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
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
  // The reply is taken from the queue like the signals: a pending call would be completed only
  // by dispatching, which this loop does not do.
  dbus_uint32_t Serial = 0;
  dbus_connection_send(Bus, Question, &Serial);
  dbus_connection_flush(Bus);
  dbus_message_unref(Question);
  int Descriptor = -1;
  dbus_connection_get_unix_fd(Bus, &Descriptor);
  for (;;) {
    dbus_connection_read_write(Bus, 0);
    while (DBusMessage* Message = dbus_connection_pop_message(Bus)) {
      const bool Answer = dbus_message_get_type(Message) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                          dbus_message_get_reply_serial(Message) == Serial;
      const bool Change =
          dbus_message_is_signal(Message, "org.freedesktop.DBus.Properties", "PropertiesChanged");
      if ((Answer || Change) && ::Wanted(Message)) Wanted();
      dbus_message_unref(Message);
    }
    if (!dbus_connection_get_is_connected(Bus)) break;
    pollfd Watched[2] = {{Stop, POLLIN, 0}, {Descriptor, POLLIN, 0}};
    if (poll(Watched, 2, -1) < 0 && errno != EINTR) break;
    if ((Watched[0].revents & POLLIN) != 0) break;
  }
  dbus_connection_close(Bus);
  dbus_connection_unref(Bus);
}

}  // namespace

bool KySessionBusExists() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  return Runtime != nullptr && access((std::string(Runtime) + "/bus").c_str(), F_OK) == 0;
}

bool KyStartBusWatch(std::function<void()> Wanted) {
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) return true;
  // libdbus is used from this thread and by the window system's library on the main thread.
  if (!dbus_threads_init_default()) return false;
  Kept.Stop = eventfd(0, EFD_CLOEXEC);
  if (Kept.Stop < 0) return false;
  Kept.Thread = std::thread(AskBus, Kept.Stop, std::move(Wanted));
  return true;
}

void KyStopBusWatch() {
  BusWatch& Kept = Watch();
  if (Kept.Thread.joinable()) {
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = write(Kept.Stop, &One, sizeof One);
    Kept.Thread.join();
  }
  if (Kept.Stop >= 0) close(Kept.Stop);
  Kept = BusWatch();
}
