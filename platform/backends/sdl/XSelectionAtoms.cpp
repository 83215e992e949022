/*
 * Turns a fixed list of atom names into one connection's atom values, matched to the fields of the
 * result purely by position.
 */
#include "platform/backends/sdl/XSelectionAtoms.h"

XSelectionAtoms XSelectionAtoms::Intern(Display* Connection) {
  // One round trip for all of them.
  char* Names[] = {const_cast<char*>("CLIPBOARD"),
                   const_cast<char*>("TARGETS"),
                   const_cast<char*>("TIMESTAMP"),
                   const_cast<char*>("INCR"),
                   const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("TEXT"),
                   const_cast<char*>("text/plain"),
                   const_cast<char*>("text/plain;charset=utf-8"),
                   const_cast<char*>("TESSALY_CLIPBOARD_TRANSFER"),
                   const_cast<char*>("TESSALY_CLIPBOARD_CLOCK")};
  ::Atom Found[sizeof Names / sizeof Names[0]] = {};
  // False makes the server create names it does not know yet, rather than answer None for them.
  XInternAtoms(Connection, Names, sizeof Names / sizeof Names[0], False, Found);
  XSelectionAtoms A;
  // Indexes follow the order of Names, so a name inserted in the middle shifts every later one:
  // Found[3] is INCR because INCR is fourth.
  A.Clipboard = Found[0];
  A.Targets = Found[1];
  A.Timestamp = Found[2];
  A.Incr = Found[3];
  A.Utf8String = Found[4];
  A.Text = Found[5];
  A.TextPlain = Found[6];
  A.TextPlainUtf8 = Found[7];
  A.Transfer = Found[8];
  A.Clock = Found[9];
  // Latin1 keeps its default, XA_STRING, a predefined atom that needs no lookup.
  return A;
}
