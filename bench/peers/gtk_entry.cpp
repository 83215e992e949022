// One keystroke at the end of a long line in GTK 3's single-line input (GtkEntry), for
// bench/edit_peers.sh. Built by that script only; never part of the project's build.
//
//   gtk_entry N REPS     prints "keystroke_median_us <value>"
//   gtk_entry --window N  sets up the same window and runs gtk_main() until it is ended, for
//                         bench/keystroke_cpu.sh, which types into it from outside through the
//                         X server
//
// The window: a GtkWindow of 200 x 61 holding, in a GtkFixed at (40, 20), one GtkEntry of
// 120 x 21 in GTK's default theme and font. The default theme makes an entry at least 34 pixels
// high; one CSS rule lowers its minimum height so that it is 21 pixels high like the others,
// and nothing else of the theme changes. The entry holds N characters
// (bench/support/KeystrokeBench.h: the text, the spacing, the warm-up and the median), has the
// focus in an active window, and its caret is at the end.
//
// One measured keystroke is what GTK does for a key pressed in its window, from the point
// where GDK has translated the X KeyPress into a GdkEventKey: the event (keyval, text, hardware
// keycode and the seat's keyboard, as GDK fills them) goes in through gtk_main_do_event, which
// routes it to the window and the focused entry (its input method commits the character, the
// entry inserts it and queues its re-layout and redraw); then the release the same way; then the
// main loop runs as it does after an event, until the frame clock's paint phase has drawn the
// entry and finished the frame (the after-paint signal); then gdk_display_sync, so that the
// time ends when the X server has executed the drawing. The spacing between keystrokes is longer
// than a frame, so the frame clock paints at once and no throttle wait is measured.
//
// A GtkEntry holds at most 65,535 bytes of text (GtkEntryBuffer's limit); for a longer N the
// program says so on standard error and exits with status 3.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/KeystrokeBench.h"

namespace {

struct Bench {
  GtkWidget* Window = nullptr;
  GtkWidget* Entry = nullptr;
  GdkDevice* Keyboard = nullptr;
  int EntryDraws = 0;  // draws of the entry, counted by its draw signal
  int FramesDone = 0;  // frames finished, counted by the frame clock's after-paint signal
  bool TimedOut = false;
};

gboolean CountDraw(GtkWidget*, cairo_t*, gpointer Data) {
  ++static_cast<Bench*>(Data)->EntryDraws;
  return FALSE;
}

void CountFrame(GdkFrameClock*, gpointer Data) {
  ++static_cast<Bench*>(Data)->FramesDone;
}

gboolean GiveUp(gpointer Data) {
  static_cast<Bench*>(Data)->TimedOut = true;
  return G_SOURCE_REMOVE;
}

// Runs the main loop until a frame in which the entry was drawn has finished, then waits for
// the X server. A second without such a frame is a failure, not a figure.
bool RunUntilPainted(Bench& B) {
  const int DrawsBefore = B.EntryDraws;
  int FramesBefore = B.FramesDone;
  B.TimedOut = false;
  const guint Guard = g_timeout_add(1000, GiveUp, &B);
  for (;;) {
    if (B.FramesDone != FramesBefore) {
      if (B.EntryDraws != DrawsBefore) break;
      FramesBefore = B.FramesDone;  // a frame without the entry: wait for the next one
    }
    if (B.TimedOut) return false;
    gtk_main_iteration_do(TRUE);
  }
  g_source_remove(Guard);
  gdk_display_sync(gtk_widget_get_display(B.Window));
  return true;
}

// One key press and its release, filled in as GDK's X11 backend fills a translated KeyPress.
void SendKey(Bench& B, guint KeyVal, const char* Text) {
  GdkWindow* Target = gtk_widget_get_window(B.Window);
  guint16 KeyCode = 0;
  guint8 Group = 0;
  GdkKeymapKey* Keys = nullptr;
  gint KeyCount = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(Target)),
                                        KeyVal, &Keys, &KeyCount) &&
      KeyCount > 0) {
    KeyCode = static_cast<guint16>(Keys[0].keycode);
    Group = static_cast<guint8>(Keys[0].group);
  }
  g_free(Keys);
  for (GdkEventType Type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* Event = gdk_event_new(Type);
    Event->key.window = GDK_WINDOW(g_object_ref(Target));
    Event->key.send_event = FALSE;
    Event->key.time = GDK_CURRENT_TIME;
    Event->key.state = 0;
    Event->key.keyval = KeyVal;
    Event->key.length = static_cast<gint>(std::strlen(Text));
    Event->key.string = g_strdup(Text);
    Event->key.hardware_keycode = KeyCode;
    Event->key.group = Group;
    gdk_event_set_device(Event, B.Keyboard);
    gtk_main_do_event(Event);
    gdk_event_free(Event);
  }
}

// What GTK receives when the window manager gives the window the focus: the window becomes
// active, so the entry shows its caret and takes keys as in a focused window.
void ActivateWindow(Bench& B) {
  GdkEvent* Event = gdk_event_new(GDK_FOCUS_CHANGE);
  Event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(B.Window)));
  Event->focus_change.send_event = FALSE;
  Event->focus_change.in = TRUE;
  gdk_event_set_device(Event, B.Keyboard);
  gtk_widget_send_focus_change(B.Window, Event);
  gdk_event_free(Event);
}

}  // namespace

int main(int argc, char** argv) {
  keystroke_bench::Arguments Args;
  const bool WindowOnly = keystroke_bench::ParseWindowArguments(argc, argv, Args);
  if (!WindowOnly && !keystroke_bench::ParseArguments(argc, argv, 1, Args)) {
    std::fprintf(stderr, "usage: %s N REPS\n       %s --window N\n", argv[0], argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  const std::string Text = keystroke_bench::MakeText(Args.Characters);

  Bench B;
  B.Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(B.Window), "gtk_entry");
  gtk_window_set_default_size(GTK_WINDOW(B.Window), 200, 61);
  gtk_window_set_resizable(GTK_WINDOW(B.Window), FALSE);
  GtkWidget* Fixed = gtk_fixed_new();
  gtk_widget_set_size_request(Fixed, 200, 61);
  gtk_container_add(GTK_CONTAINER(B.Window), Fixed);
  B.Entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(B.Entry), 1);
  gtk_widget_set_size_request(B.Entry, 120, 21);
  GtkCssProvider* Css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(Css, "entry { min-height: 0; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(B.Entry), GTK_STYLE_PROVIDER(Css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(Css);
  gtk_fixed_put(GTK_FIXED(Fixed), B.Entry, 40, 20);
  gtk_entry_set_text(GTK_ENTRY(B.Entry), Text.c_str());
  if (std::strlen(gtk_entry_get_text(GTK_ENTRY(B.Entry))) != Text.size()) {
    std::fprintf(stderr, "gtk_entry: a GtkEntry cannot hold %d characters (at most 65,535 bytes)\n",
                 Args.Characters);
    return 3;
  }
  g_signal_connect_after(B.Entry, "draw", G_CALLBACK(CountDraw), &B);
  gtk_widget_show_all(B.Window);
  B.Keyboard =
      gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(B.Window)));
  g_signal_connect(gdk_window_get_frame_clock(gtk_widget_get_window(B.Window)), "after-paint",
                   G_CALLBACK(CountFrame), &B);

  // Mapped and drawn once, then focused with the caret at the end, and drawn again.
  while (B.EntryDraws == 0)
    gtk_main_iteration_do(TRUE);
  ActivateWindow(B);
  gtk_widget_grab_focus(B.Entry);
  gtk_editable_set_position(GTK_EDITABLE(B.Entry), -1);
  gtk_widget_queue_draw(B.Entry);
  if (!RunUntilPainted(B)) {
    std::fprintf(stderr, "gtk_entry: the entry was never painted\n");
    return 1;
  }
  GtkAllocation Allocation;
  gtk_widget_get_allocation(B.Entry, &Allocation);
  if (Allocation.width != 120 || Allocation.height != 21)
    std::fprintf(stderr, "gtk_entry: note: the entry is %d x %d\n", Allocation.width,
                 Allocation.height);
  if (WindowOnly) {
    gtk_main();
    return 0;
  }

  const char Typed[2] = {keystroke_bench::kTyped, '\0'};
  bool Failed = false;
  const double Median = keystroke_bench::Run(
      Args,
      [&] {
        SendKey(B, static_cast<guint>(keystroke_bench::kTyped), Typed);
        Failed = !RunUntilPainted(B) || Failed;
      },
      [&] {
        const char* Now = gtk_entry_get_text(GTK_ENTRY(B.Entry));
        if (std::strlen(Now) != Text.size() + 1 || Now[Text.size()] != keystroke_bench::kTyped ||
            gtk_editable_get_position(GTK_EDITABLE(B.Entry)) != Args.Characters + 1)
          Failed = true;
        SendKey(B, GDK_KEY_BackSpace, "\b");
        Failed = !RunUntilPainted(B) || Failed;
      },
      [] {
        while (gtk_events_pending())
          gtk_main_iteration_do(FALSE);
      });
  if (Failed || std::strlen(gtk_entry_get_text(GTK_ENTRY(B.Entry))) != Text.size()) {
    std::fprintf(stderr, "gtk_entry: the keystroke did not insert '%c' at the end and paint\n",
                 keystroke_bench::kTyped);
    return 1;
  }
  keystroke_bench::PrintMedian(Median);
  gtk_widget_destroy(B.Window);
  return 0;
}
