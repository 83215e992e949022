/*
 * Strokes are described once here and can be played in two ways. PressAll and Press inject them
 * into the headless window system, while CharacterOf and ShiftOf translate a stroke into the
 * character and shift state that a caller hands to a model itself. Rows() supplies the cases,
 * written with the small stroke builders. Both ways have to agree on what a stroke means, so a new
 * kind of stroke or modifier must be taught to PressAll and to the two translating functions.
 */
#pragma once
// The edit's key table as data: each row a text and selection, the keys pressed, and the text,
// selection, change events and clipboard that follow. The same rows run on a model alone
// (KyEditModel_test) and through injected input on the real message path (KySkinEdit_test).

#include <optional>
#include <vector>

#include "platform/System.h"
#include "platform/WinApi.h"
#include "platform/backends/headless/Headless.h"

namespace EditKeys {

// One key pressed with modifiers held, or a text typed.
struct Stroke {
  // The order counts: Press holds them down in this order, and CharacterOf looks for Ctrl in the
  // first place only.
  std::vector<Word> Modifiers;  // VK_LSHIFT, VK_LCONTROL
  // A virtual key code. Letters are given as capitals, as in Ctrl('V'), because CharacterOf tests
  // the range 'A' to 'Z'.
  Word Key = 0;
  String Typed;  // when not empty, typed instead of a key
};

inline Stroke Key(Word K) {
  return {{}, K, {}};
}
inline Stroke Shift(Word K) {
  return {{VK_LSHIFT}, K, {}};
}
inline Stroke Ctrl(Word K) {
  return {{VK_LCONTROL}, K, {}};
}
// Ctrl has to stay first. With Shift in front, CharacterOf would find no Ctrl and give no
// character for a letter.
inline Stroke CtrlShift(Word K) {
  return {{VK_LCONTROL, VK_LSHIFT}, K, {}};
}
// One stroke may hold several characters, and each counts as its own edit: Type(u"XY") into
// "hello" gives two change events.
inline Stroke Type(String Text) {
  return {{}, 0, std::move(Text)};
}

// The character a key produces, as the desktop's text input does: Ctrl+letter gives 1 .. 26,
// Backspace 8; 0 for none.
inline Char CharacterOf(const Stroke& S) {
  const bool Ctrl = !S.Modifiers.empty() && S.Modifiers[0] == VK_LCONTROL;
  // 'C' gives 3, 'V' 22 and 'X' 24. Ctrl+Shift+letter gives the same, since Shift is not looked
  // at.
  if (Ctrl && S.Key >= 'A' && S.Key <= 'Z') return static_cast<Char>(S.Key - 'A' + 1);
  // Backspace gives its character whatever modifiers are held. The edit must not delete on it: the
  // row "control characters are not" types \x08 and expects the text unchanged.
  if (S.Key == VK_BACK) return 8;
  return 0;
}

inline TShiftState ShiftOf(const Stroke& S) {
  TShiftState Shift;
  // Whatever is not VK_LSHIFT counts as Ctrl, so another modifier, even the right Shift key, would
  // need a case of its own here.
  for (Word M : S.Modifiers)
    Shift.Include(M == VK_LSHIFT ? ssShift : ssCtrl);
  return Shift;
}

// The stroke as the desktop delivers it: modifiers down, the key down and up, modifiers up.
inline void Press(const Stroke& S) {
  for (Word M : S.Modifiers)
    Headless::KeyDown(M);
  Headless::Tap(S.Key);
  // Released in reverse, so Ctrl+Shift goes up as Shift, then Ctrl. A modifier left down would
  // change the meaning of the next stroke.
  for (auto M = S.Modifiers.rbegin(); M != S.Modifiers.rend(); ++M)
    Headless::KeyUp(*M);
}

// Each stroke in turn: a text typed, or a key pressed with its modifiers.
inline void PressAll(const std::vector<Stroke>& Strokes) {
  for (const Stroke& S : Strokes) {
    // Typed alone decides. A stroke with both a text and a key would send just the text, and one
    // with neither would tap key 0.
    if (!S.Typed.empty())
      Headless::Type(S.Typed);
    else
      Press(S);
  }
}

// The rows fill this aggregate by position, so the order of the fields is part of the table. A row
// may stop early and take the defaults, but to set a late field it must spell out those before it:
// a password row gives MaxLength 0 and ReadOnly false first. A new field belongs at the end, with
// a default.
struct Row {
  const char* Name;
  String Text;
  // Anchor and caret, counted in UTF-16 units. Start may be the larger: 4, 1 selects the same
  // "ell" of "hello" as 1, 4, with the caret on the left.
  int32_t Start, End;
  std::vector<Stroke> Strokes;
  String Result;
  // The direction is compared too: Shift+Left from 3 must leave 3, 2 and not 2, 3.
  int32_t NewStart, NewEnd;
  // Counts events, not differences in the text: Backspace at 0 leaves "hello" as it was and still
  // expects one.
  size_t Changes;
  // Settings before the keys.
  int32_t MaxLength = 0;
  bool ReadOnly = false;
  // 0 for a plain edit. With a mask character Ctrl+C and Ctrl+X must leave the clipboard alone,
  // while Ctrl+V still pastes.
  Char PassWordChar = 0;
  // The clipboard before the keys, and what it holds afterwards.
  String ClipboardBefore = u"(before)";
  // No value means that the row does not check the clipboard, which differs from expecting an
  // empty one.
  std::optional<String> ClipboardAfter = std::nullopt;
};

// It takes two positions, 0xD842 and then 0xDFB7. The last rows type these halves singly to check
// that neither enters the text alone.
const String kYoshi = u"\U00020BB7";  // 𠮷, a surrogate pair

// The table is built anew on each call. The maximum length cuts the end of the resulting text, not
// the typed part: X typed at 1 in "abc" makes "aXbc", kept as "aXb" at length 3, while X typed at
// the end is itself cut off and still counts as a change.
inline std::vector<Row> Rows() {
  // Four units long: the pair fills 1 and 2, and b stands at 3. A step over the pair therefore
  // goes between 1 and 3.
  const String Pair = u"a" + kYoshi + u"b";
  return {
      {"Shift+Left from 3", u"hello", 3, 3, {Shift(VK_LEFT)}, u"hello", 3, 2, 0},
      {"Shift+Left, Shift+Home",
       u"hello",
       3,
       3,
       {Shift(VK_LEFT), Shift(VK_HOME)},
       u"hello",
       3,
       0,
       0},
      {"Shift+Left, Shift+Home, Right",
       u"hello",
       3,
       3,
       {Shift(VK_LEFT), Shift(VK_HOME), Key(VK_RIGHT)},
       u"hello",
       3,
       3,
       0},
      {"Shift+End", u"hello", 1, 1, {Shift(VK_END)}, u"hello", 1, 5, 0},
      {"Shift+Right at the end", u"hello", 5, 5, {Shift(VK_RIGHT)}, u"hello", 5, 5, 0},
      {"Shift+Left at 0", u"hello", 0, 0, {Shift(VK_LEFT)}, u"hello", 0, 0, 0},
      {"Left collapses 1..4", u"hello", 1, 4, {Key(VK_LEFT)}, u"hello", 1, 1, 0},
      {"Left collapses 4..1", u"hello", 4, 1, {Key(VK_LEFT)}, u"hello", 1, 1, 0},
      {"Right collapses 1..4", u"hello", 1, 4, {Key(VK_RIGHT)}, u"hello", 4, 4, 0},
      {"Right collapses 4..1", u"hello", 4, 1, {Key(VK_RIGHT)}, u"hello", 4, 4, 0},
      {"Left at 0", u"hello", 0, 0, {Key(VK_LEFT)}, u"hello", 0, 0, 0},
      {"Right at the end", u"hello", 5, 5, {Key(VK_RIGHT)}, u"hello", 5, 5, 0},
      {"Home collapses", u"hello", 1, 4, {Key(VK_HOME)}, u"hello", 0, 0, 0},
      {"End collapses", u"hello", 4, 1, {Key(VK_END)}, u"hello", 5, 5, 0},
      {"Up and Down", u"hello", 2, 2, {Key(VK_UP), Key(VK_DOWN)}, u"hello", 2, 2, 0},
      {"Ctrl+Left acts as Left", u"hello", 3, 3, {Ctrl(VK_LEFT)}, u"hello", 2, 2, 0},
      {"Ctrl+Shift+Left collapses as Left",
       u"hello",
       1,
       4,
       {CtrlShift(VK_LEFT)},
       u"hello",
       1,
       1,
       0},
      {"Backspace at 0", u"hello", 0, 0, {Key(VK_BACK)}, u"hello", 0, 0, 1},
      {"Delete at the end", u"hello", 5, 5, {Key(VK_DELETE)}, u"hello", 5, 5, 1},
      {"Backspace at 3", u"hello", 3, 3, {Key(VK_BACK)}, u"helo", 2, 2, 1},
      {"Delete at 1", u"hello", 1, 1, {Key(VK_DELETE)}, u"hllo", 1, 1, 1},
      {"Backspace over a selection", u"hello", 1, 4, {Key(VK_BACK)}, u"ho", 1, 1, 1},
      {"Delete over a selection", u"hello", 4, 1, {Key(VK_DELETE)}, u"ho", 1, 1, 1},
      {"Shift+Backspace and Shift+Delete",
       u"hello",
       3,
       3,
       {Shift(VK_BACK), Shift(VK_DELETE)},
       u"hello",
       3,
       3,
       0},
      {"Ctrl+Backspace acts as Backspace", u"hello", 3, 3, {Ctrl(VK_BACK)}, u"helo", 2, 2, 1},
      {"typing inserts", u"hello", 2, 2, {Type(u"XY")}, u"heXYllo", 4, 4, 2},
      {"typing replaces the selection", u"hello", 1, 4, {Type(u"Z")}, u"hZo", 2, 2, 1},
      {"127 is typed", u"", 0, 0, {Type(u"\x7f")}, u"\x7f", 1, 1, 1},
      {"control characters are not", u"ab", 1, 1, {Type(u"\x01\x1b\x08")}, u"ab", 1, 1, 0},
      {"max length 3: typing in the middle", u"abc", 1, 1, {Type(u"X")}, u"aXb", 2, 2, 1, 3},
      {"max length 3: typing at the end", u"abc", 3, 3, {Type(u"X")}, u"abc", 3, 3, 1, 3},
      {"read-only: typing, Backspace, Delete",
       u"hello",
       2,
       2,
       {Type(u"X"), Key(VK_BACK), Key(VK_DELETE)},
       u"hello",
       2,
       2,
       0,
       0,
       true},
      // A read-only text is not changed by the clipboard keys.
      {"read-only: Ctrl+V pastes nothing",
       u"hello",
       2,
       2,
       {Ctrl('V')},
       u"hello",
       2,
       2,
       0,
       0,
       true,
       0,
       u"XY",
       u"XY"},
      {"read-only: Ctrl+X copies without cutting",
       u"hello",
       1,
       4,
       {Ctrl('X')},
       u"hello",
       1,
       4,
       0,
       0,
       true,
       0,
       u"XY",
       u"ell"},
      {"password: Ctrl+C and Ctrl+X do nothing",
       u"hello",
       1,
       4,
       {Ctrl('C'), Ctrl('X')},
       u"hello",
       1,
       4,
       0,
       0,
       false,
       u'*',
       u"kept",
       u"kept"},
      {"password: Ctrl+V pastes",
       u"hello",
       1,
       4,
       {Ctrl('V')},
       u"hkepto",
       5,
       5,
       1,
       0,
       false,
       u'*',
       u"kept",
       u"kept"},
      {"Ctrl+C copies the selection",
       u"hello",
       4,
       1,
       {Ctrl('C')},
       u"hello",
       4,
       1,
       0,
       0,
       false,
       0,
       u"XY",
       u"ell"},
      {"Ctrl+X cuts the selection",
       u"hello",
       4,
       1,
       {Ctrl('X')},
       u"ho",
       1,
       1,
       1,
       0,
       false,
       0,
       u"XY",
       u"ell"},
      {"Ctrl+V pastes at the caret",
       u"hello",
       2,
       2,
       {Ctrl('V')},
       u"heXYllo",
       4,
       4,
       1,
       0,
       false,
       0,
       u"XY",
       u"XY"},
      // Nothing selected: the clipboard keeps what another program put there.
      {"Ctrl+C with nothing selected",
       u"hello",
       2,
       2,
       {Ctrl('C')},
       u"hello",
       2,
       2,
       0,
       0,
       false,
       0,
       u"other",
       u"other"},
      {"Ctrl+X with nothing selected",
       u"hello",
       2,
       2,
       {Ctrl('X')},
       u"hello",
       2,
       2,
       0,
       0,
       false,
       0,
       u"other",
       u"other"},
      // Surrogate pairs are one character for the keys.
      {"typing a pair", u"ab", 2, 2, {Type(kYoshi)}, u"ab" + kYoshi, 4, 4, 1},
      {"Left over a pair", Pair, 3, 3, {Key(VK_LEFT)}, Pair, 1, 1, 0},
      {"Right over a pair", Pair, 1, 1, {Key(VK_RIGHT)}, Pair, 3, 3, 0},
      {"Shift+Left over a pair", u"a" + kYoshi, 3, 3, {Shift(VK_LEFT)}, u"a" + kYoshi, 3, 1, 0},
      {"Shift+Right over a pair", u"a" + kYoshi, 1, 1, {Shift(VK_RIGHT)}, u"a" + kYoshi, 1, 3, 0},
      {"Backspace after a pair", Pair, 3, 3, {Key(VK_BACK)}, u"ab", 1, 1, 1},
      {"Delete before a pair", Pair, 1, 1, {Key(VK_DELETE)}, u"ab", 1, 1, 1},
      {"typing inside a pair goes before it",
       u"a" + kYoshi,
       2,
       2,
       {Type(u"x")},
       u"ax" + kYoshi,
       2,
       2,
       1},
      {"a pair that does not fit is left out whole",
       u"ab",
       2,
       2,
       {Type(kYoshi)},
       u"ab",
       2,
       2,
       1,
       3},
      {"a lone low surrogate is not typed", u"ab", 1, 1, {Type(u"\xDFB7")}, u"ab", 1, 1, 0},
      {"a high surrogate without its low half is dropped",
       u"ab",
       1,
       1,
       {Type(u"\xD842x")},
       u"axb",
       2,
       2,
       1},
  };
}

}  // namespace EditKeys
