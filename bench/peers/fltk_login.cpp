// The demo's login dialog written with FLTK 1.3, for bench/login_peers.sh. Built by that
// script only; never part of the project's build.
//
//   fltk_login   opens the dialog, titled "Tessaly Demo FLTK", and runs until it is closed
//
// The same 228 x 128 dialog at the demo's geometry: the labels "用户名：" and "密 码：" at
// (24, 16) and (24, 48), an Fl_Input at (74, 11) and an Fl_Secret_Input at (74, 42), both
// 131 x 21, and the buttons "确定" and "取消" of 75 x 25 at (24, 80) and (128, 80); either
// button shows what was typed in a message box, as the demo's do. The user-name box has the
// focus from the start. The window is a plain Fl_Window (single-buffered, FLTK's cheapest way
// to the screen) in FLTK's own look. FLTK 1.3 draws each string in one Xft font and does not
// fall back to another font for characters that font lacks, so the dialog uses WenQuanYi
// Micro Hei, which holds both the Latin and the Chinese characters, at 11 pixels (the demo's
// size; the demo takes its Latin letters from Tahoma and the Chinese ones from that font).
// FLTK 1.3's input caret does not blink.

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <string>

namespace {

constexpr Fl_Font kFont = FL_FREE_FONT;
constexpr int kFontSize = 11;

struct Dialog {
  Fl_Input* UserName = nullptr;
  Fl_Secret_Input* Password = nullptr;
};

void ShowWhatWasTyped(Fl_Widget*, void* Data) {
  const auto* D = static_cast<const Dialog*>(Data);
  const std::string Text =
      std::string("用户：") + D->UserName->value() + "\n密码：" + D->Password->value();
  fl_message("%s", Text.c_str());
}

void Style(Fl_Widget& Widget) {
  Widget.labelfont(kFont);
  Widget.labelsize(kFontSize);
}

void StyleLabel(Fl_Box& Label) {
  Label.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  Style(Label);
}

void StyleText(Fl_Input& Input) {
  Input.textfont(kFont);
  Input.textsize(kFontSize);
}

}  // namespace

int main(int argc, char** argv) {
  // Xft names: the leading space asks for the regular style.
  Fl::set_font(kFont, " WenQuanYi Micro Hei");
  fl_message_font(kFont, kFontSize);

  Fl_Window Window(228, 128, "Tessaly Demo FLTK");
  Fl_Box Label1(24, 16, 48, 13, "用户名：");
  StyleLabel(Label1);
  Fl_Input UserName(74, 11, 131, 21);
  StyleText(UserName);
  Fl_Box Label2(24, 48, 39, 13, "密 码：");
  StyleLabel(Label2);
  Fl_Secret_Input Password(74, 42, 131, 21);
  StyleText(Password);
  Dialog D{&UserName, &Password};
  Fl_Button Ok(24, 80, 75, 25, "确定");
  Style(Ok);
  Ok.callback(ShowWhatWasTyped, &D);
  Fl_Button Cancel(128, 80, 75, 25, "取消");
  Style(Cancel);
  Cancel.callback(ShowWhatWasTyped, &D);
  Window.end();
  Window.size_range(228, 128, 228, 128);  // fixed size, as the demo's dialog border has it
  Window.show(argc, argv);
  UserName.take_focus();
  return Fl::run();
}
