#!/usr/bin/env bash
# End-to-end test of typing through a real input method: IBus with a tiny table engine of our
# own (a few syllables to a few characters), in its own D-Bus session and its own HOME, drives
# the demo in its own Xvfb through xdotool. Checks that the composition shows in the user-name
# box while composing (an underline as long as the composed text), that Space commits it,
# Escape cancels, Backspace edits the composition and not the text, that the password box takes
# plain masked letters, and that the message box shows what was committed. Prints one PASS or
# FAIL line per check and exits non-zero if any failed; SKIPs all when IBus cannot start.
#
# usage: tests/e2e/ime.sh <build-dir>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
demo=$build/demo/Project1

# Its own D-Bus session: the daemon and everything started here end with it.
if [ -z "${TESSALY_IME_SESSION:-}" ]; then
  bash "$here/../../scripts/install-packages.sh" ibus ibus-table dbus
  exec env TESSALY_IME_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

export LC_ALL=C.UTF-8
readonly wait_seconds=30
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
# shellcheck source=tests/e2e/programs.sh
source "$here/programs.sh"
started=()  # programs started here, ended by their ids on exit
trap end_programs EXIT

passed=0
failed=0
pass() {
  echo "PASS: ime: $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: ime: $1${2:+ ($2)}"
  failed=$((failed + 1))
}

# ---- the table engine: ibus-table finds a table built by the user in ~/.ibus/byo-tables
cat >"$work/tessaly.txt" <<'TABLE'
SCIM_Generic_Table_Phrase_Library_TEXT
VERSION_1_0
BEGIN_DEFINITION
LICENSE = LGPL
UUID = 6c0f3a52-7d4e-4d1a-9a61-2f3b5e8c0d11
SERIAL_NUMBER = 20260101
ICON = ibus-table.svg
SYMBOL = 试
NAME = TessalyTiny
DESCRIPTION = A few syllables for the end-to-end test
LANGUAGES = zh_CN
AUTHOR = Tessaly
STATUS_PROMPT = CN
VALID_INPUT_CHARS = abcdefghijklmnopqrstuvwxyz
LAYOUT = us
MAX_KEY_LENGTH = 8
AUTO_COMMIT = FALSE
AUTO_SELECT = FALSE
DEF_FULL_WIDTH_PUNCT = FALSE
DEF_FULL_WIDTH_LETTER = FALSE
USER_CAN_DEFINE_PHRASE = FALSE
PINYIN_MODE = FALSE
DYNAMIC_ADJUST = FALSE
AUTO_SPLIT = FALSE
END_DEFINITION
BEGIN_TABLE
ni	你	100
hao	好	100
nihao	你好	100
ma	吗	100
END_TABLE
TABLE
mkdir -p "$HOME/.ibus/byo-tables" "$XDG_DATA_HOME/ibus-table/byo-tables"
ibus-table-createdb -n "$HOME/.ibus/byo-tables/tessalytiny.db" -s "$work/tessaly.txt" >"$work/createdb.log" 2>&1
cp "$HOME/.ibus/byo-tables/tessalytiny.db" "$XDG_DATA_HOME/ibus-table/byo-tables/"

# ---- the X server
unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=("$!")
wait_for test -s "$work/display" || { echo "ime: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# ---- IBus with the engine selected
start ibus ibus-daemon --panel=disable --verbose
ibus_up() { ibus list-engine 2>/dev/null | grep -q tessalytiny; }
select_engine() { ibus engine table:tessalytiny >/dev/null 2>&1 && [ "$(ibus engine 2>/dev/null)" = table:tessalytiny ]; }
if ! wait_for ibus_up || ! wait_for select_engine; then
  echo "SKIP: ime: IBus did not start with the table engine: $(tail -n 3 "$work/ibus.err" | tr '\n' ' ')"
  exit 0
fi
pass "ibus-daemon runs with its own table engine selected"
# SDL finds the daemon through the address file it wrote under XDG_CONFIG_HOME for this display
# (SDL 2.26 takes IBUS_ADDRESS for the name of that file, so it is not set).
unset IBUS_ADDRESS
export SDL_IM_MODULE=ibus XMODIFIERS=@im=ibus

# ---- the demo
start demo "$demo"
demo_window=
find_demo() { demo_window=$(xdotool search --name '^Tessaly Demo$' 2>/dev/null | head -n 1); [ -n "$demo_window" ]; }
if ! wait_for find_demo; then
  fail "the demo's window opens" "$(cat "$work/demo.err")"
  echo "ime: $passed passed, $failed failed"
  exit 1
fi
click() { xdotool mousemove --window "$demo_window" "$1" "$2" click 1; }
box_title=$(basename "$demo")
box_window=
box_open() {
  box_window=$(xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null | head -n 1)
  [ -n "$box_window" ]
}
box_closed() { [ -z "$(xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null)" ]; }
clipboard_holds() {
  xclip -selection clipboard -o -t UTF8_STRING >"$work/clipboard" 2>/dev/null &&
    cmp -s "$work/clipboard" "$1"
}
clipboard_shown() { head -c 120 "$work/clipboard" 2>/dev/null | od -An -c | tr -s ' \n' ' '; }

# The longest run of dark pixels in one row of the text area of the box at client (x, y),
# 131 x 21: an underline is a run as long as the composed text.
longest_dark_run() {
  import -window "$demo_window" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -crop "121x19+$(($1 + 4))+$(($2 + 1))" +repage -colorspace Gray \
    -threshold 50% txt:- 2>/dev/null |
    awk -F'[,: ]+' 'NR > 1 { dark = ($0 ~ /#000000|black/); if ($2 != row) { row = $2; run = 0 }
      run = dark ? run + 1 : 0; if (run > best) best = run } END { print best + 0 }'
}
underlined() { [ "$(longest_dark_run 74 11)" -ge 20 ]; }
not_underlined() { [ "$(longest_dark_run 74 11)" -lt 20 ]; }
# The user-name box's text, read back as a person would: select to the start and copy.
name_holds() {
  printf '%s' "$1" >"$work/expected"
  click 200 21
  xdotool key shift+Home ctrl+c
  wait_for clipboard_holds "$work/expected"
}

click 140 21  # the user-name box
sleep 0.5
xdotool type --delay 80 nihao
if wait_for underlined; then
  pass "\"nihao\" being composed shows underlined in the user-name box"
else
  fail "\"nihao\" being composed shows underlined in the user-name box" "longest dark run $(longest_dark_run 74 11)"
fi
xdotool key space
if wait_for not_underlined && name_holds "你好"; then
  pass "Space commits 你好 into the user-name box (Shift+Home, Ctrl+C, xclip)"
else
  fail "Space commits 你好 into the user-name box (Shift+Home, Ctrl+C, xclip)" "clipboard: $(clipboard_shown)"
fi

click 200 21
xdotool type --delay 80 ma
wait_for underlined || true
xdotool key Escape
if wait_for not_underlined && name_holds "你好"; then
  pass "Escape cancels a composition and leaves the text as it was"
else
  fail "Escape cancels a composition and leaves the text as it was" "clipboard: $(clipboard_shown)"
fi

click 200 21
xdotool type --delay 80 ma
wait_for underlined || true
xdotool key BackSpace BackSpace
sleep 0.5
xdotool key Escape
if wait_for not_underlined && name_holds "你好"; then
  pass "Backspace while composing edits the composition, not the committed text"
else
  fail "Backspace while composing edits the composition, not the committed text" "clipboard: $(clipboard_shown)"
fi

# ---- the password box: the input method is off, letters go in plain and are masked alike
shot_password() { import -window "$demo_window" -crop 131x21+74+42 +repage "$work/$1.png" 2>/dev/null; }
# Pixels that differ between two pictures; the blinking caret alone makes about 20.
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | awk '{ print int($1) }'; }
click 140 52
sleep 0.5
shot_password empty
xdotool type --delay 80 xyz
# Drawn when the box has changed and stays as it is.
masks_drawn() {
  shot_password a && sleep 0.3 && shot_password b &&
    [ "$(differing a empty)" -gt 40 ] && [ "$(differing a b)" -lt 40 ] && cp "$work/a.png" "$work/xyz.png"
}
same_masks() { shot_password abc && [ "$(differing abc xyz)" -lt 40 ]; }
if wait_for masks_drawn; then
  xdotool key BackSpace BackSpace BackSpace
  xdotool type --delay 80 abc
  if wait_for same_masks && [ "$(longest_dark_run 74 42)" -lt 20 ]; then
    pass "the password box shows only mask characters, never a composition"
  else
    fail "the password box shows only mask characters, never a composition" "$(differing abc xyz) pixels differ"
  fi
else
  fail "typing into the password box shows masks"
fi

# ---- the message box shows what was committed
printf '用户：%s\r\n密码：%s' "你好" "abc" >"$work/expected"
click 61 92  # 确定
if wait_for box_open; then
  xdotool key ctrl+c
  if wait_for clipboard_holds "$work/expected"; then
    pass "the message box shows the committed name and the plain password"
  else
    fail "the message box shows the committed name and the plain password" "clipboard: $(clipboard_shown)"
  fi
  xdotool key Return
  wait_for box_closed || fail "Enter closes the message box"
else
  fail "the message box opens" "no such window"
fi

echo "ime: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
