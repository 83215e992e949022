// The demo's login dialog written with GTK 3, for bench/login_peers.sh. Built by that script
// only; never part of the project's build.
//
//   gtk_login   opens the dialog, titled "Tessaly Demo GTK", and runs until it is closed
//
// The same 228 x 128 dialog at the demo's geometry, in a GtkFixed: GtkLabels "用户名：" and
// "密 码：" at (24, 16) and (24, 48), a GtkEntry at (74, 11) and a GtkEntry that hides its text
// behind '*' at (74, 42), both 131 x 21, and GtkButtons "确定" and "取消" of 75 x 25 at
// (24, 80) and (128, 80); either button shows what was typed in a message dialog, as the demo's
// do. The user-name entry has the focus from the start. GTK's default theme (Adwaita) draws
// everything, with three changes so that the dialog has the demo's sizes and fonts: the demo's
// font (Tahoma at 11 pixels, which Pango completes with the same fallback fonts for the Chinese
// characters), and no minimum height for entries and buttons, which the theme would otherwise
// make 34 pixels high.

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <string>

namespace {

struct Dialog {
  GtkWidget* Window = nullptr;
  GtkWidget* UserName = nullptr;
  GtkWidget* Password = nullptr;
};

void ShowWhatWasTyped(GtkButton*, gpointer Data) {
  const auto* D = static_cast<const Dialog*>(Data);
  const std::string Text = std::string("用户：") + gtk_entry_get_text(GTK_ENTRY(D->UserName)) +
                           "\n密码：" + gtk_entry_get_text(GTK_ENTRY(D->Password));
  GtkWidget* Message = gtk_message_dialog_new(GTK_WINDOW(D->Window), GTK_DIALOG_MODAL,
                                              GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", Text.c_str());
  gtk_dialog_run(GTK_DIALOG(Message));
  gtk_widget_destroy(Message);
}

GtkWidget* Put(GtkWidget* Fixed, GtkWidget* Widget, int Left, int Top, int Width, int Height) {
  gtk_widget_set_size_request(Widget, Width, Height);
  gtk_fixed_put(GTK_FIXED(Fixed), Widget, Left, Top);
  return Widget;
}

GtkWidget* NewEntry() {
  GtkWidget* Entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(Entry), 1);
  return Entry;
}

}  // namespace

int main(int argc, char** argv) {
  // fonts-wine's Tahoma sits outside fontconfig's default folders, as the demo knows too.
  FcConfigAppFontAddDir(FcConfigGetCurrent(),
                        reinterpret_cast<const FcChar8*>("/usr/share/wine/fonts"));
  gtk_init(&argc, &argv);

  GtkCssProvider* Css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(Css,
                                  "* { font-family: Tahoma; font-size: 11px; }"
                                  " entry, button { min-height: 0; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(Css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(Css);

  Dialog D;
  D.Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(D.Window), "Tessaly Demo GTK");
  gtk_window_set_type_hint(GTK_WINDOW(D.Window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(GTK_WINDOW(D.Window), FALSE);
  gtk_window_set_position(GTK_WINDOW(D.Window), GTK_WIN_POS_CENTER);
  g_signal_connect(D.Window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* Fixed = gtk_fixed_new();
  gtk_widget_set_size_request(Fixed, 228, 128);
  gtk_container_add(GTK_CONTAINER(D.Window), Fixed);

  Put(Fixed, gtk_label_new("用户名："), 24, 16, -1, -1);
  D.UserName = Put(Fixed, NewEntry(), 74, 11, 131, 21);
  Put(Fixed, gtk_label_new("密 码："), 24, 48, -1, -1);
  D.Password = Put(Fixed, NewEntry(), 74, 42, 131, 21);
  gtk_entry_set_visibility(GTK_ENTRY(D.Password), FALSE);
  gtk_entry_set_invisible_char(GTK_ENTRY(D.Password), '*');
  for (const auto& [Caption, Left] : {std::pair{"确定", 24}, std::pair{"取消", 128}}) {
    GtkWidget* Button = Put(Fixed, gtk_button_new_with_label(Caption), Left, 80, 75, 25);
    g_signal_connect(Button, "clicked", G_CALLBACK(ShowWhatWasTyped), &D);
  }

  gtk_widget_show_all(D.Window);
  gtk_widget_grab_focus(D.UserName);
  gtk_main();
  return 0;
}
