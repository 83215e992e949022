// Tells which pointer shape the X server shows, read through the XFixes extension, so that the
// end-to-end tests can see the cursor a program set for the area under the pointer. Prints
// one line: the cursor's name (or "-" when it has none), its size, its hot spot and a hash of
// its pixels.
//
//   CursorShape                the shape the server shows now, wherever the pointer is
//   CursorShape font <glyph>   the shape of the cursor-font glyph (152 is the I-beam, XC_xterm):
//                              shown on a small window of its own under the pointer, which is
//                              moved there and left there
//
// Exits with status 3 when the server has no XFixes, so that the script can say the check
// could not be made.

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Describe(Display* Connection) {
  XFixesCursorImage* Image = XFixesGetCursorImage(Connection);
  if (Image == nullptr) return {};
  // FNV-1a over the ARGB pixels (the library hands them out as longs, 32 bits each used).
  uint64_t Hash = 1469598103934665603ull;
  for (size_t I = 0; I < size_t{Image->width} * Image->height; ++I) {
    const auto Pixel = static_cast<uint32_t>(Image->pixels[I]);
    for (int Byte = 0; Byte < 4; ++Byte) {
      Hash ^= (Pixel >> (8 * Byte)) & 0xFF;
      Hash *= 1099511628211ull;
    }
  }
  char Line[256];
  std::snprintf(Line, sizeof Line, "%s %ux%u hot %u,%u pixels %016llx",
                Image->name != nullptr && Image->name[0] != '\0' ? Image->name : "-",
                unsigned{Image->width}, unsigned{Image->height}, unsigned{Image->xhot},
                unsigned{Image->yhot}, static_cast<unsigned long long>(Hash));
  XFree(Image);
  return Line;
}

}  // namespace

int main(int argc, char** argv) {
  const bool Font = argc == 3 && std::strcmp(argv[1], "font") == 0;
  if (argc != 1 && !Font) {
    std::fprintf(stderr, "usage: %s [font <glyph>]\n", argv[0]);
    return 2;
  }
  Display* Connection = XOpenDisplay(nullptr);
  if (Connection == nullptr) {
    std::fprintf(stderr, "CursorShape: cannot open the X display\n");
    return 1;
  }
  int EventBase = 0, ErrorBase = 0;
  if (!XFixesQueryExtension(Connection, &EventBase, &ErrorBase)) {
    std::fprintf(stderr, "CursorShape: the X server has no XFixes extension\n");
    XCloseDisplay(Connection);
    return 3;
  }
  if (Font) {
    const int Screen = DefaultScreen(Connection);
    XSetWindowAttributes Attributes{};
    Attributes.override_redirect = True;
    Attributes.cursor = XCreateFontCursor(Connection, std::atoi(argv[2]));
    const Window Probe =
        XCreateWindow(Connection, RootWindow(Connection, Screen), 0, 0, 8, 8, 0, CopyFromParent,
                      InputOnly, CopyFromParent, CWOverrideRedirect | CWCursor, &Attributes);
    XMapRaised(Connection, Probe);
    XWarpPointer(Connection, None, Probe, 0, 0, 0, 0, 4, 4);
    XSync(Connection, False);
    const std::string Shape = Describe(Connection);
    XDestroyWindow(Connection, Probe);
    XFreeCursor(Connection, Attributes.cursor);
    XSync(Connection, False);
    std::puts(Shape.c_str());
  } else {
    std::puts(Describe(Connection).c_str());
  }
  XCloseDisplay(Connection);
  return 0;
}
