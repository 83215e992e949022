#pragma once
// Key events read from SDL's X connection before SDL's event pump sees them.
//
// SDL's pump costs a key more than the key itself: every press writes _NET_WM_USER_TIME on the
// window (a request of its own, and a PropertyNotify that wakes the loop once more), every
// release asks the server whether an auto-repeat press follows, and every pump ends with reads
// that find nothing. The reader takes the key events at the head of Xlib's queue itself and
// gives them the meaning SDL would: it filters them through the input method SDL opened
// (Xlib's filters are registered per window, so dead keys and Compose sequences go on as
// before), reads what a press types as SDL's text input does, and leaves to SDL every event it
// cannot translate exactly: a key SDL has not yet shown the reader (the virtual key and scan
// code come from SDL's own keymap, learned from SDL's events: see Learn), a key whose text
// needs Xlib's tables of older keysyms (Cyrillic, Greek, …) or a string bound to it, a
// composed result (keycode 0), and everything that is not a key. Only the keys at the head of
// the queue are taken, so events keep their order.
//
// Not used while an input method speaks to SDL over D-Bus (IBus, Fcitx): SDL must pass it every
// key itself (see DBusInputMethodPossible), nor on a server without detectable auto-repeat.
//
// _NET_WM_USER_TIME tells the window manager when the user last used a window, which it weighs
// before it lets a new window take the focus: the reader keeps the time of the last key and
// writes it only before a window is shown or activated (StampUserTime).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/System.h"

union _XEvent;  // NOLINT(bugprone-reserved-identifier): Xlib's XEvent, whose name is Xlib's

// The character an X key press types by the keyboard's layout and modifiers alone: Latin-1
// keysyms are their code points and Unicode keysyms carry theirs; control characters and keys
// that type nothing give 0.
char32_t KeyPressCharacter(const _XEvent& Press);

// Whether SDL may have connected to an input method over D-Bus at start-up, read as SDL reads
// it: a module asked for by name, an IBus address given or written by a running daemon, or
// Fcitx chosen through XMODIFIERS. When unsure, yes.
bool DBusInputMethodPossible();

// One key event taken from the head of Xlib's queue.
struct XKeyStroke {
  unsigned Keycode = 0;
  bool Down = false;
  // The input method took the event (a dead key, a step of a Compose sequence): the key goes
  // on, what it types comes later as a composed result.
  bool Filtered = false;
  // A press the input method sent again after filtering it: its key was already passed on.
  bool Repeated = false;
  String Text;             // what a press types for SDL's text input (may be a control character)
  char32_t Character = 0;  // while SDL's text input is off: KeyPressCharacter of a press
};

// SDL's meaning of an X keycode: its SDL keycode and scan code.
struct XLearnedKey {
  int32_t Sym = 0;
  int32_t Scancode = 0;  // 0 (SDL_SCANCODE_UNKNOWN): not learned
};

class XKeyReader {
 public:
  // Null without a connection. On a server without detectable auto-repeat (where the reader
  // could not tell a repeat's release) it learns no key, and so takes none.
  static std::unique_ptr<XKeyReader> For(void* Connection);
  ~XKeyReader();
  XKeyReader(const XKeyReader&) = delete;
  XKeyReader& operator=(const XKeyReader&) = delete;

  void AddWindow(unsigned long Window) { FWindows.insert(Window); }
  void RemoveWindow(unsigned long Window) { FWindows.erase(Window); }

  // Sends what Xlib keeps to send and, when nothing is queued, reads the connection once;
  // whether anything is queued then.
  bool ReadConnection();
  // Takes the event at the head of the queue when it is a key event the reader translates
  // (see the file's comment). TextInput: SDL's text input is on, so a press's text must be
  // read as SDL reads it.
  bool TakeLeadingKey(bool TextInput, XKeyStroke& Stroke);

  // SDL's keycode and scan code for an X keycode, seen in SDL's own key event; Forget drops
  // them all when SDL's keymap changes.
  void Learn(unsigned Keycode, int32_t Sym, int32_t Scancode);
  void Forget() { FLearned.fill({}); }
  const XLearnedKey& Learned(unsigned Keycode) const { return FLearned[Keycode & 0xFF]; }

  // Writes the time of the last key on the window it went to, if that is not written yet.
  void StampUserTime();

 private:
  explicit XKeyReader(void* Connection);
  bool IsWanted(const _XEvent& Event, bool TextInput, XKeyStroke& Stroke);
  bool CanTellRepeats();

  void* FConnection;                           // Xlib's Display, SDL's connection
  std::unordered_set<unsigned long> FWindows;  // SDL's windows of this backend
  std::array<XLearnedKey, 256> FLearned{};
  bool FRepeatsKnown = false, FRepeatsTold = false;
  unsigned long FUserTimeAtom = 0;  // interned when first written
  unsigned long FUserTimeWindow = 0, FUserTime = 0, FStampedTime = 0;
  unsigned FFilteredKeycode = 0;  // the last press the input method filtered
  unsigned long FFilteredTime = 0;
};
