#pragma once
// The atoms the clipboard's selection work names, interned once per connection. Only the
// clipboard's units include this header: X11's headers define macros (None, Status, Bool)
// that clash with ordinary names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

struct XSelectionAtoms {
  Atom Clipboard = None;
  Atom Targets = None;
  Atom Timestamp = None;
  Atom Incr = None;
  Atom Utf8String = None;
  Atom Text = None;
  Atom TextPlain = None;
  Atom TextPlainUtf8 = None;
  Atom Latin1 = XA_STRING;  // the target STRING
  // Properties of the clipboard's own window: where conversions for this program arrive, and
  // the one whose change tells the server's time.
  Atom Transfer = None;
  Atom Clock = None;

  static XSelectionAtoms Intern(Display* Connection);
};
