#include "platform/backends/sdl/XKeyReader.h"

#include <SDL.h>
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

bool IsSet(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
}

bool Contains(const char* Name, const char* Part) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && std::strstr(Value, Part) != nullptr;
}

// IBus writes its address into a file of this folder named after the machine and the display;
// any file there may be the one SDL reads.
bool HasIBusAddressFile() {
  std::string Folder;
  if (IsSet("XDG_CONFIG_HOME"))
    Folder = std::getenv("XDG_CONFIG_HOME");
  else if (IsSet("HOME"))
    Folder = std::string(std::getenv("HOME")) + "/.config";
  else
    return false;
  DIR* Listing = opendir((Folder + "/ibus/bus").c_str());
  if (Listing == nullptr) return false;
  bool Found = false;
  while (const dirent* Entry = readdir(Listing))
    if (Entry->d_name[0] != '.') {
      Found = true;
      break;
    }
  closedir(Listing);
  return Found;
}

#if defined(SDL_VIDEO_DRIVER_X11)
Display* DisplayOf(void* Connection) {
  return static_cast<Display*>(Connection);
}

// What Xlib's input method reads for a press that it does not compose (the UTF-8 lookup of
// its local and its protocol input methods, which SDL's text input uses), as the backend reads
// SDL's text: the Latin-1 string of the key, or the keysym's code point where the string is
// empty or not ASCII. False where that needs Xlib's tables of older keysyms (Cyrillic, Greek,
// …) or a string bound to the key, which SDL then reads itself.
bool InputMethodText(XKeyEvent& Press, String& Text) {
  char Bytes[32] = {};  // SDL's buffer, zeroed as SDL zeroes it
  KeySym Sym = NoSymbol;
  Display* Connection = Press.display;
  const unsigned Controls = XkbGetXlibControls(Connection);
  XkbSetXlibControls(Connection, XkbLC_ForceLatin1Lookup, XkbLC_ForceLatin1Lookup);
  const int Count = XLookupString(&Press, Bytes, sizeof Bytes - 1, &Sym, nullptr);
  XkbSetXlibControls(Connection, XkbLC_ForceLatin1Lookup, Controls);
  if (Sym != NoSymbol && Count > 1) return false;
  if (Sym != NoSymbol && (Count == 0 || (Count == 1 && Sym > 0x7F && Sym < 0xFF00))) {
    char32_t Code = 0;
    if (Sym < 0x100)
      Code = static_cast<char32_t>(Sym);
    else if ((Sym & 0xFF000000) == 0x01000000)
      Code = static_cast<char32_t>(Sym & 0x00FFFFFF);
    else if (Sym < 0xFE00)
      return false;  // a keysym of Xlib's tables
    if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    if (Code != 0) {
      Text = CodePointToString(Code);
      return true;
    }
  }
  Text = Utf8ToString(Bytes);
  return true;
}
#endif

}  // namespace

char32_t KeyPressCharacter(const _XEvent& Press) {
#if defined(SDL_VIDEO_DRIVER_X11)
  XEvent Copy = Press;
  KeySym Sym = 0;
  char Ignored[8];
  XLookupString(&Copy.xkey, Ignored, sizeof Ignored, &Sym, nullptr);
  char32_t C = 0;
  if ((Sym >= 0x20 && Sym <= 0x7E) || (Sym >= 0xA0 && Sym <= 0xFF))
    C = static_cast<char32_t>(Sym);
  else if ((Sym & 0xFF000000) == 0x01000000)
    C = static_cast<char32_t>(Sym & 0x00FFFFFF);
  return C >= 0x20 && C != 0x7F && C <= 0x10FFFF ? C : 0;
#else
  (void)Press;
  return 0;
#endif
}

bool DBusInputMethodPossible() {
  if (IsSet("SDL_IM_MODULE") || IsSet("IBUS_ADDRESS")) return true;
  if (Contains("XMODIFIERS", "@im=fcitx")) return true;
  return HasIBusAddressFile();
}

std::unique_ptr<XKeyReader> XKeyReader::For(void* Connection) {
  if (Connection == nullptr) return nullptr;
  return std::unique_ptr<XKeyReader>(new XKeyReader(Connection));
}

XKeyReader::XKeyReader(void* Connection) : FConnection(Connection) {}

XKeyReader::~XKeyReader() = default;

bool XKeyReader::ReadConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return XEventsQueued(DisplayOf(FConnection), QueuedAfterFlush) > 0;
#else
  return false;
#endif
}

bool XKeyReader::TakeLeadingKey(bool TextInput, XKeyStroke& Stroke) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* Connection = DisplayOf(FConnection);
  if (XEventsQueued(Connection, QueuedAlready) == 0) return false;
  XEvent Event;
  XPeekEvent(Connection, &Event);  // the queue is not empty: no I/O
  if (!IsWanted(Event, TextInput, Stroke)) return false;
  XNextEvent(Connection, &Event);
  // The input method's filter, as SDL calls it for every event; SDL also remembers the filtered
  // key to drop the press an input method sends again.
  Stroke.Filtered = XFilterEvent(&Event, None) == True;
  if (Stroke.Filtered) {
    FFilteredKeycode = Event.xkey.keycode;
    FFilteredTime = Event.xkey.time;
  } else if (Stroke.Down) {
    Stroke.Repeated = Event.xkey.keycode == FFilteredKeycode && Event.xkey.time == FFilteredTime;
    if (Event.xkey.time != 0) {
      FUserTimeWindow = Event.xkey.window;
      FUserTime = Event.xkey.time;
    }
  }
  return true;
#else
  (void)TextInput;
  (void)Stroke;
  return false;
#endif
}

bool XKeyReader::IsWanted(const _XEvent& Event, bool TextInput, XKeyStroke& Stroke) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Event.type != KeyPress && Event.type != KeyRelease) return false;
  const XKeyEvent& Key = Event.xkey;
  // Keycode 0 carries what the input method composed, which only its context can read.
  if (Key.keycode == 0 || Learned(Key.keycode).Scancode == 0) return false;
  if (FWindows.count(Key.window) == 0) return false;
  Stroke = XKeyStroke{};
  Stroke.Keycode = Key.keycode;
  Stroke.Down = Event.type == KeyPress;
  if (!Stroke.Down) return true;
  if (!TextInput) {
    Stroke.Character = KeyPressCharacter(Event);
    return true;
  }
  XKeyEvent Copy = Key;
  return InputMethodText(Copy, Stroke.Text);
#else
  (void)Event;
  (void)TextInput;
  (void)Stroke;
  return false;
#endif
}

void XKeyReader::Learn(unsigned Keycode, int32_t Sym, int32_t Scancode) {
  if (Keycode == 0 || Keycode > 0xFF || !CanTellRepeats()) return;
  FLearned[Keycode] = {Sym, Scancode};
}

// SDL asked for detectable auto-repeat at start-up; asking again tells whether the server
// granted it. Asked at the first key, not at start-up: it waits for the server's answer.
bool XKeyReader::CanTellRepeats() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (FRepeatsKnown) return FRepeatsTold;
  FRepeatsKnown = true;
  Bool Detectable = False;
  XkbSetDetectableAutoRepeat(DisplayOf(FConnection), True, &Detectable);
  FRepeatsTold = Detectable == True;
  return FRepeatsTold;
#else
  return false;
#endif
}

void XKeyReader::StampUserTime() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (FUserTime == FStampedTime || FUserTimeWindow == 0 || FWindows.count(FUserTimeWindow) == 0)
    return;
  if (FUserTimeAtom == 0)
    FUserTimeAtom = XInternAtom(DisplayOf(FConnection), "_NET_WM_USER_TIME", False);
  const long Time = static_cast<long>(FUserTime);
  XChangeProperty(DisplayOf(FConnection), FUserTimeWindow, FUserTimeAtom, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&Time), 1);
  FStampedTime = FUserTime;
#endif
}
