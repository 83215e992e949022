#!/usr/bin/env bash
# End-to-end tests: the real demo program in a real X server (Xvfb, no window manager), driven
# and inspected from outside with xdotool, xclip, xwininfo, xprop and ImageMagick, as a user's
# desktop would see it: typing, clicks, the clipboard, pixels, window properties and the pointer
# shape. Prints one PASS or FAIL line per check (SKIP where the X server cannot show a thing) and
# exits non-zero if any check failed.
#
# usage: tests/e2e/run.sh <build-dir>
#
# The build directory must hold demo/Project1 and the helpers of tests/e2e (GlyphCheck,
# FocusThief, SendClose, CursorShape, ClipboardPeer, XErrorProbe, KeyBurst). What a screen reader reads is
# tests/e2e/a11y.sh, in a D-Bus session of its own. Typing through a real input method is tests/e2e/ime.sh,
# run at the end in a D-Bus session of its own (it installs IBus and ibus-table). Waits poll generously (up to 30 s) so that a loaded
# machine does not fail a check; nothing here measures speed.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo=$build/demo/Project1
glyph_check=$build/tests/e2e/GlyphCheck
focus_thief=$build/tests/e2e/FocusThief
send_close=$build/tests/e2e/SendClose
cursor_shape=$build/tests/e2e/CursorShape
clipboard_peer=$build/tests/e2e/ClipboardPeer
x_error_probe=$build/tests/e2e/XErrorProbe
key_burst=$build/tests/e2e/KeyBurst
for program in "$demo" "$glyph_check" "$focus_thief" "$send_close" "$cursor_shape" \
  "$clipboard_peer" "$x_error_probe" "$key_burst"; do
  if [ ! -x "$program" ]; then
    echo "e2e: $program is missing; build the project first" >&2
    exit 2
  fi
done
for tool in Xvfb xdotool xclip xmodmap xwininfo xprop import convert compare cmp od yes timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed (scripts/install-test-deps.sh installs it)" >&2
    exit 2
  fi
done

# xdotool reads the typed text in the locale's encoding; the characters are UTF-8 here.
export LC_ALL=C.UTF-8

readonly title="Tessaly Demo"
readonly client_width=228 client_height=128
readonly wait_seconds=30

work=$(mktemp -d)
xvfb_pid=
started=()  # programs started here, stopped on exit unless they ended on their own
cleanup() {
  local pid
  for pid in "${started[@]}" $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() {
  echo "PASS: $1"
  passed=$((passed + 1))
}
# A check that this X server cannot make; counted neither way.
skip() { echo "SKIP: $1${2:+ ($2)}"; }
fail() {
  echo "FAIL: $1${2:+ ($2)}"
  failed=$((failed + 1))
}
summary_and_exit() {
  echo "e2e: $passed passed, $failed failed"
  if [ "$failed" -eq 0 ]; then exit 0; fi
  exit 1
}

# shellcheck source=tests/e2e/programs.sh
source "$(dirname "$0")/programs.sh"

# ---- the X server: Xvfb picks a free display itself and writes its number to descriptor 3.
unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Done when the number is there or Xvfb has ended.
display_ready() { [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
if ! wait_for display_ready || [ ! -s "$work/display" ]; then
  echo "e2e: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")
echo "e2e: Xvfb on $DISPLAY"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

# xdotool types a character that no key makes by binding it to a spare key for that one press
# and unbinding it after; a program that looks the key up later than that (a slow sanitizer
# build, say) sees another character or none. So the characters typed here get keys of their
# own before any program starts.
bind_keys() {
  local char spare
  for char in "$@"; do
    spare=$(xmodmap -pke | awk 'NF == 3 && !found { print $2; found = 1 }')  # "keycode N ="
    xmodmap -e "keycode $spare = $(printf 'U%04X' "'$char")"
  done
}
bind_keys 密 李 雷 𠮷
# The same for the keys that start a composed character (a dead accent and the Compose key)
# and for a Latin-1 letter and a Cyrillic one of the keysyms older than Unicode's.
for keysym in dead_acute Multi_key eacute Cyrillic_zhe; do
  xmodmap -e "keycode $(xmodmap -pke | awk 'NF == 3 && !found { print $2; found = 1 }') = $keysym"
done


# The id of the one window titled exactly $1, or nothing.
window_titled() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
focused_window() { xdotool getwindowfocus 2>/dev/null || true; }

# ---- the demo opens its window
start demo "$demo"
demo_pid=$last_pid
demo_window=
# Done when the window is there or the demo has ended.
find_demo() {
  demo_window=$(window_titled "$title")
  [ -n "$demo_window" ] || ! kill -0 "$demo_pid" 2>/dev/null
}
if wait_for find_demo && [ -n "$demo_window" ]; then
  pass "the demo's window is found by its title \"$title\""
else
  fail "the demo's window is found by its title \"$title\"" "$(cat "$work/demo.err")"
  echo "e2e: the remaining checks need the window"
  summary_and_exit
fi

# ---- geometry: without a window manager the X window is exactly the client area
xwininfo -id "$demo_window" >"$work/geometry"
geometry_field() { awk -F: -v field="$1" '$1 ~ field { gsub(/ /, "", $2); print $2 }' "$work/geometry"; }
width=$(geometry_field "^ *Width$")
height=$(geometry_field "^ *Height$")
left=$(geometry_field "Absolute upper-left X")
top=$(geometry_field "Absolute upper-left Y")
if [ "$width" = "$client_width" ] && [ "$height" = "$client_height" ]; then
  pass "the client area is ${client_width} x ${client_height}"
else
  fail "the client area is ${client_width} x ${client_height}" "it is $width x $height"
fi

centred_within_a_pixel() {
  local offset=$1 size=$2 screen=$3
  local expected=$(((screen - size) / 2))
  [ $((offset - expected)) -le 1 ] && [ $((expected - offset)) -le 1 ]
}
if centred_within_a_pixel "$left" "$width" "$screen_width" &&
  centred_within_a_pixel "$top" "$height" "$screen_height"; then
  pass "the window is centred on the ${screen_width} x ${screen_height} screen"
else
  fail "the window is centred on the ${screen_width} x ${screen_height} screen" \
    "its client area is at ($left, $top)"
fi

# ---- the window cannot be resized: the size hints give the same minimum and maximum
xprop -id "$demo_window" WM_NORMAL_HINTS >"$work/hints"
size_hint() { sed -n "s/.*program specified $1 size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p" "$work/hints"; }
minimum=$(size_hint minimum)
maximum=$(size_hint maximum)
if [ "$minimum" = "${client_width}x${client_height}" ] && [ "$maximum" = "$minimum" ]; then
  pass "the window cannot be resized (minimum = maximum = $minimum)"
else
  fail "the window cannot be resized" "minimum '${minimum:-none}', maximum '${maximum:-none}'"
fi

window_type=$(xprop -id "$demo_window" _NET_WM_WINDOW_TYPE | sed -n 's/.* = //p')
if [ "$window_type" = "_NET_WM_WINDOW_TYPE_DIALOG" ]; then
  pass "the window is a dialog window"
else
  fail "the window is a dialog window" "its type is '${window_type:-none}'"
fi

# ---- the picture: background in the form's colour, ink where the labels are
screenshot=$work/demo.png
# The colour of a pixel as "R,G,B" in 0..255.
pixel() {
  convert "$screenshot" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" \
    info: 2>/dev/null
}
# Darkest grey level (0..1) in a rectangle "WxH+X+Y" of the screenshot.
darkest() { convert "$screenshot" -crop "$1" +repage -colorspace Gray -format '%[fx:minima]' info: 2>/dev/null; }
is_dark() { awk -v v="$1" 'BEGIN { exit !(v != "" && v < 0.5) }'; }
background="240,240,240"
label1_area=48x13+24+16
label2_area=39x13+24+48
painted() {
  import -window "$demo_window" "$screenshot" 2>/dev/null || return 1
  [ "$(pixel 0 0)" = "$background" ] && [ "$(pixel $((client_width - 1)) $((client_height - 1)))" = "$background" ] &&
    is_dark "$(darkest $label1_area)" && is_dark "$(darkest $label2_area)"
}
wait_for painted || true
if [ -s "$screenshot" ]; then
  corners=$(pixel 0 0)/$(pixel $((client_width - 1)) 0)/$(pixel 0 $((client_height - 1)))/$(pixel $((client_width - 1)) $((client_height - 1)))
  if [ "$corners" = "$background/$background/$background/$background" ]; then
    pass "the window is painted in the form's colour (240, 240, 240)"
  else
    fail "the window is painted in the form's colour (240, 240, 240)" "corners: $corners"
  fi
  for label in "用户名：:$label1_area" "密 码：:$label2_area"; do
    caption=${label%%:*}
    area=${label#*:}
    level=$(darkest "$area")
    if is_dark "$level"; then
      pass "the label \"$caption\" shows on screen (ink in $area)"
    else
      fail "the label \"$caption\" shows on screen" "darkest grey in $area is ${level:-unknown}"
    fi
  done
else
  fail "a screenshot of the window can be taken" "import failed"
fi

# ---- no missing glyph: Pango resolves every character of the labels' captions
if "$glyph_check" >"$work/glyphs" 2>"$work/glyphs.err"; then
  labels=$(wc -l <"$work/glyphs")
  missing=$(awk '$2 == "unknown_glyphs" && $3 != 0 { printf "%s%s: %s", sep, $1, $3; sep = ", " }' "$work/glyphs")
  if [ "$labels" -ge 2 ] && [ -z "$missing" ]; then
    pass "the labels' captions have no missing glyph ($(awk '{ printf "%s%s %s", sep, $1, $3; sep = ", " }' "$work/glyphs"))"
  else
    fail "the labels' captions have no missing glyph" "${missing:-only $labels label(s) reported}"
  fi
else
  fail "the labels' captions have no missing glyph" "GlyphCheck failed: $(cat "$work/glyphs.err")"
fi

# ---- another program takes the focus; real input reaches the platform's forms
start thief "$focus_thief"
thief_pid=$last_pid
thief_window=
find_thief() {
  thief_window=$(window_titled "Focus Thief")
  [ -n "$thief_window" ]
}
thief_focused() { [ "$(focused_window)" = "$thief_window" ]; }
if wait_for find_thief && wait_for thief_focused; then
  if [ "$(focused_window)" != "$demo_window" ]; then
    pass "another window takes the focus from the demo"
  else
    fail "another window takes the focus from the demo" "the demo still has it"
  fi
else
  fail "another window takes the focus from the demo" \
    "window '${thief_window:-not found}', focus on '$(focused_window)': $(cat "$work/thief.err")"
fi

reported() { grep -qxF "$1" "$work/thief.out"; }
expect_input() {
  local what=$1 line
  shift
  for line in "$@"; do
    if ! wait_for reported "$line"; then
      fail "$what reaches the form" "no '$line' in: $(tr '\n' ';' <"$work/thief.out")"
      return
    fi
  done
  pass "$what reaches the form"
}
if [ -n "$thief_window" ]; then
  xdotool mousemove --window "$thief_window" 30 20 click 1 || true
  expect_input "a click at (30, 20)" "mouse_down 30 20 left"
  xdotool key a || true
  expect_input "the key A" "key_down 65" "char U+0061"
  xdotool key Tab || true
  expect_input "the key Tab" "key_down 9" "char U+0009"
  xdotool type "密" || true
  expect_input "typed Chinese text" "char U+5BC6"

  # Each key event arrives once, with SDL's scan code (the USB usage: F is 9), whichever way the
  # backend read it: SDL shows it the first press of a key, the next ones it reads itself.
  times_reported() { grep -cxF "$1" "$work/thief.out" || true; }
  reported_times() { [ "$(times_reported "$1")" -ge "$2" ]; }
  expect_times() {
    local what=$1 line=$2 times=$3
    wait_for reported_times "$line" "$times" || true
    sleep 0.2  # a second copy of the last line would come at once
    if [ "$(times_reported "$line")" -eq "$times" ]; then
      pass "$what"
    else
      fail "$what" "'$line' $(times_reported "$line") times, not $times: $(tr '\n' ';' <"$work/thief.out")"
    fi
  }
  xdotool key f f || true
  expect_times "a key pressed twice arrives as two presses" "wm_keydown 70 scan 9" 2
  expect_times "a key pressed twice arrives as two releases" "wm_keyup 70 scan 9" 2
  # What a key types is the same the first time (through SDL) and the next: a Latin-1 letter,
  # with Shift, and a Cyrillic keysym, whose character comes from Xlib's tables.
  xdotool key eacute eacute shift+eacute Cyrillic_zhe Cyrillic_zhe || true
  expect_times "a Latin-1 letter types its character each time" "char U+00E9" 2
  expect_times "a Latin-1 letter with Shift types its capital" "char U+00C9" 1
  expect_times "a Cyrillic key types its character each time" "char U+0436" 2
  # A release read together with a pointer move before it reaches SDL's pump, which never saw
  # the press: KeyBurst sends the press, the move and the release in one write.
  xdotool key h || true
  wait_for reported_times "wm_keyup 72 scan 11" 1 || true
  "$key_burst" h || true
  expect_times "a key released after the pointer moved is released once" "wm_keyup 72 scan 11" 2
  # Held down, a key repeats (if the server repeats keys sent through XTEST) and is released once.
  xdotool key g keydown g || true
  sleep 1.2
  xdotool keyup g || true
  expect_times "a key held down is released once" "wm_keyup 71 scan 10" 2
  if [ "$(times_reported "wm_keydown 71 scan 10 repeat")" -gt 0 ]; then
    expect_times "a key held down is pressed once before its repeats" "wm_keydown 71 scan 10" 2
  else
    skip "a key held down repeats" "this X server does not repeat keys sent through XTEST"
  fi
  # A key held while the window loses the focus is released then, as SDL releases its own
  # (Shift, which does not repeat into the window that takes the focus).
  shift_ups=$(($(times_reported "wm_keyup 16 scan 225") + 2))
  xdotool key shift keydown shift || true
  wait_for reported_times "wm_keydown 16 scan 225" "$shift_ups" || true
fi

# ---- a click on the form's empty area gives the demo the focus
demo_focused() { [ "$(focused_window)" = "$demo_window" ]; }
if ! demo_focused; then
  xdotool mousemove --window "$demo_window" 150 40 click 1 || true
  if wait_for demo_focused; then
    pass "a click on the demo's empty area gives it the keyboard focus"
  else
    fail "a click on the demo's empty area gives it the keyboard focus" "focus on '$(focused_window)'"
  fi
  if [ -n "$thief_window" ] && wait_for reported "focus lost"; then
    pass "the other window is told that it lost the focus"
    expect_times "a key held as the window loses the focus is released" "wm_keyup 16 scan 225" \
      "$shift_ups"
  else
    fail "the other window is told that it lost the focus" "$(tr '\n' ';' <"$work/thief.out")"
  fi
  xdotool keyup shift || true
else
  fail "a click on the demo's empty area gives it the keyboard focus" "the demo had the focus already"
fi

# ---- the login controls, at their places in the form (client coordinates)
readonly name_box=131x21+74+11 password_box=131x21+74+42
click() { xdotool mousemove --window "$demo_window" "$1" "$2" click 1; }
click_name_box() { click 140 21; }
click_password_box() { click 140 52; }
click_ok() { click 61 92; }      # "确定"
click_cancel() { click 165 92; }  # "取消"
rest_pointer() { xdotool mousemove --window "$demo_window" 215 120; }  # on no control

# Message boxes are captioned with the application's title, the program's name.
box_title=$(basename "$demo")
box_window=
box_open() {
  box_window=$(xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null | head -n 1)
  [ -n "$box_window" ]
}
box_closed() { [ -z "$(xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null)" ]; }

# ---- the desktop clipboard, read and written by xclip as any other program would
# Bounded: a reader waits as long as its owner keeps it waiting.
clipboard_holds() {
  timeout "$wait_seconds" xclip -selection clipboard -o -t UTF8_STRING >"$work/clipboard" 2>/dev/null &&
    cmp -s "$work/clipboard" "$1"
}
# Puts a file's bytes on the clipboard: xclip serves them until another program takes the
# clipboard, and then ends. Sets clipboard_pid.
set_clipboard_file() {
  xclip -selection clipboard -quiet -i "$1" >/dev/null 2>&1 &
  clipboard_pid=$!
  started+=("$clipboard_pid")
  wait_for clipboard_holds "$1"
}
set_clipboard() {
  printf '%s' "$1" >"$work/clipboard.set"
  set_clipboard_file "$work/clipboard.set"
}
# The clipboard's first bytes, readable in a failure message.
clipboard_shown() { head -c 120 "$work/clipboard" 2>/dev/null | od -An -c | tr -s ' \n' ' '; }

# Opens the message box with $2 (click_ok or click_cancel), copies it with Ctrl+C, expects
# exactly "用户：$3\r\n密码：$4" on the clipboard, and closes it with Enter.
check_message_box() {
  local what=$1 open_box=$2 name=$3 password=$4
  printf '用户：%s\r\n密码：%s' "$name" "$password" >"$work/expected"
  # Something else on the clipboard first, so that only the box's copy can pass the check.
  set_clipboard "not the message" || true
  "$open_box"
  if ! wait_for box_open; then
    fail "$what opens the message box \"$box_title\"" "no such window"
    return
  fi
  pass "$what opens the message box \"$box_title\""
  xdotool key ctrl+c
  if wait_for clipboard_holds "$work/expected"; then
    pass "Ctrl+C in the box puts exactly its text, CR LF included, on the clipboard ($what)"
  else
    fail "Ctrl+C in the box puts exactly its text, CR LF included, on the clipboard ($what)" \
      "clipboard: $(clipboard_shown)"
  fi
  xdotool key Return
  if wait_for box_closed; then
    pass "Enter closes the message box ($what)"
  else
    fail "Enter closes the message box ($what)" "still open"
  fi
}

# A name with Latin, Chinese and an ideograph beyond the Basic Multilingual Plane, typed as
# Unicode text through the keyboard.
name="Li Lei 李雷𠮷"
password=secret42
click_name_box
xdotool type --delay 50 "$name"
xdotool key Tab
xdotool type "$password"
check_message_box "a click on \"确定\" after typing \"$name\", Tab, \"$password\"" click_ok "$name" "$password"
check_message_box "a click on \"取消\"" click_cancel "$name" "$password"

# ---- copy from the user-name box: Shift+Home selects the name, Ctrl+C copies it
printf '%s' "$name" >"$work/expected"
set_clipboard "not the name" || true
click 200 21  # after the name's end: the caret goes to the end
xdotool key shift+Home ctrl+c
if wait_for clipboard_holds "$work/expected"; then
  pass "the name selected with Shift+Home and copied with Ctrl+C is on the desktop clipboard"
else
  fail "the name selected with Shift+Home and copied with Ctrl+C is on the desktop clipboard" \
    "clipboard: $(clipboard_shown)"
fi

# ---- paste into the user-name box: Ctrl+V replaces the selected name with xclip's text
pasted="Pasted 粘贴 name"
if set_clipboard "$pasted"; then
  xdotool key ctrl+v
  check_message_box "\"确定\" after Ctrl+V of \"$pasted\" from xclip" click_ok "$pasted" "$password"
else
  fail "xclip puts text on the clipboard" "clipboard: $(clipboard_shown)"
fi

# ---- the password box copies and cuts nothing: the clipboard keeps xclip's text, the box
# its password. The message box opens only after the keys were handled, so its opening says
# when to look.
if set_clipboard "kept"; then
  printf 'kept' >"$work/kept"
  click_password_box
  xdotool key End shift+Home ctrl+c ctrl+x
  click_ok
  if wait_for box_open; then
    if clipboard_holds "$work/kept"; then
      pass "Ctrl+C and Ctrl+X in the password box leave the clipboard as it was"
    else
      fail "Ctrl+C and Ctrl+X in the password box leave the clipboard as it was" \
        "clipboard: $(clipboard_shown)"
    fi
    printf '用户：%s\r\n密码：%s' "$pasted" "$password" >"$work/expected"
    xdotool key ctrl+c
    if wait_for clipboard_holds "$work/expected"; then
      pass "Ctrl+X in the password box leaves the password in it"
    else
      fail "Ctrl+X in the password box leaves the password in it" "clipboard: $(clipboard_shown)"
    fi
    xdotool key Return
    wait_for box_closed || fail "Enter closes the message box (password copy)" "still open"
  else
    fail "Ctrl+C and Ctrl+X in the password box leave the clipboard as it was" "no message box"
  fi
else
  fail "xclip puts text on the clipboard" "clipboard: $(clipboard_shown)"
fi

# ---- a dead accent and the Compose key compose through Xlib's input method, from the
# locale's Compose table: dead acute then e is "é", Compose o c is "©". They replace the
# selected name.
click_name_box
xdotool key End shift+Home
xdotool key dead_acute e Multi_key o c
check_message_box "\"确定\" after dead acute, e, Compose, o, c in the user-name box" click_ok "é©" \
  "$password"

# ---- the password box shows no glyph of the password: with eight asterisks typed into the
# user-name box and neither box focused (Tab twice moves on to the first button), the password
# box holding "secret42" is the same picture, pixel for pixel, as the user-name box: eight
# asterisks and nothing else. The boxes have the same size and font, so any trace of a letter,
# of the length or of a caret would differ.
shot=$work/shot.png
crop() { convert "$shot" -crop "$1" +repage "$2" 2>/dev/null; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }
asterisks_only() {
  import -window "$demo_window" "$shot" 2>/dev/null || return 1
  crop "$name_box" "$work/name.png" && crop "$password_box" "$work/password.png" &&
    same_picture "$work/name.png" "$work/password.png"
}
click 200 21
xdotool key End shift+Home
xdotool type "********"
xdotool key Tab Tab
rest_pointer
if wait_for asterisks_only; then
  screenshot=$work/name.png
  if is_dark "$(darkest 121x13+5+4)"; then
    pass "the password box shows eight asterisks and no glyph of \"$password\""
  else
    fail "the password box shows eight asterisks and no glyph of \"$password\"" "both boxes are blank"
  fi
else
  fail "the password box shows eight asterisks and no glyph of \"$password\"" \
    "it differs from the user-name box holding \"********\" in $(compare -metric AE "$work/name.png" "$work/password.png" null: 2>&1) pixels"
fi
cp "$work/name.png" "$work/name-unfocused.png" 2>/dev/null || true

# ---- the caret blinks: pictures 450 ms or more apart differ only inside one caret strip (3
# pixels wide, the box's height) in the user-name box; pictures in the same phase are equal.
# Focus puts the caret on at once; the first picture is taken once it shows.
click 200 21
caret_shown() {
  import -window "$demo_window" "$shot" 2>/dev/null || return 1
  crop "$name_box" "$work/name.png" && ! same_picture "$work/name.png" "$work/name-unfocused.png"
}
if wait_for caret_shown; then
  blinks=0
  strays=()
  strip_left=
  strip_right=
  cp "$shot" "$work/caret0.png"
  for i in 1 2 3 4 5 6; do
    sleep 0.45
    import -window "$demo_window" "$work/caret$i.png" 2>/dev/null || continue
    [ -s "$work/caret$((i - 1)).png" ] || continue
    if same_picture "$work/caret$((i - 1)).png" "$work/caret$i.png"; then continue; fi
    box=$(convert "$work/caret$((i - 1)).png" "$work/caret$i.png" -compose difference -composite \
      -format '%@' info: 2>/dev/null) || true
    read -r w h x y < <(echo "$box" | tr 'x+' '  ') || true
    # Inside the user-name box (74..205 x 11..32) and no wider than the strip.
    if [ "$w" -le 3 ] && [ "$x" -ge 74 ] && [ $((x + w)) -le 205 ] && [ "$y" -ge 11 ] &&
      [ $((y + h)) -le 32 ]; then
      blinks=$((blinks + 1))
      [ -n "$strip_left" ] && [ "$strip_left" -le "$x" ] || strip_left=$x
      [ -n "$strip_right" ] && [ "$strip_right" -ge $((x + w)) ] || strip_right=$((x + w))
    else
      strays+=("$box")
    fi
  done
  if [ "$blinks" -gt 0 ] && [ ${#strays[@]} -eq 0 ] && [ $((strip_right - strip_left)) -le 3 ]; then
    pass "the caret blinks: $blinks of 6 pairs of pictures 450 ms apart differ, only in the strip x $strip_left..$strip_right"
  else
    fail "the caret blinks, changing only its strip" \
      "changes in the strip: $blinks (x ${strip_left:-?}..${strip_right:-?}); elsewhere: ${strays[*]:-none}"
  fi
else
  fail "the caret blinks" "a click on the user-name box shows no caret"
fi

# ---- the pointer over an edit box is the I-beam, as the X server shows it (XFixes). The
# reference is the cursor font's I-beam, through the same cursor theme as the demo's.
status=0
ibeam=$("$cursor_shape" font 152 2>"$work/cursor.err") || status=$?
if [ "$status" -eq 3 ]; then
  skip "the pointer over an edit box is the I-beam" "the X server cannot show the pointer: $(cat "$work/cursor.err")"
elif [ "$status" -ne 0 ] || [ -z "$ibeam" ]; then
  fail "the pointer over an edit box is the I-beam" "CursorShape failed: $(cat "$work/cursor.err")"
else
  shape=
  pointer_is() { shape=$("$cursor_shape" 2>/dev/null) && [ "$shape" = "$1" ]; }
  pointer_is_not() { shape=$("$cursor_shape" 2>/dev/null) && [ -n "$shape" ] && [ "$shape" != "$1" ]; }
  for box in "user-name:140 21" "password:140 52"; do
    xdotool mousemove --window "$demo_window" ${box#*:}
    if wait_for pointer_is "$ibeam"; then
      pass "the pointer over the ${box%%:*} box is the I-beam ($shape)"
    else
      fail "the pointer over the ${box%%:*} box is the I-beam ($ibeam)" "it is $shape"
    fi
    rest_pointer
    if wait_for pointer_is_not "$ibeam"; then
      pass "the pointer off the ${box%%:*} box is no longer the I-beam ($shape)"
    else
      fail "the pointer off the ${box%%:*} box is no longer the I-beam" "it is $shape"
    fi
  done
fi

# ---- a name of 10,000 characters, pasted: the message box still opens, fits the screen, shows
# wrapped text from top to bottom, copies the whole text and closes
long_name=$(for i in $(seq 1250); do printf 'Wang用户名字'; done)
if set_clipboard "$long_name"; then
  click 200 21
  xdotool key End shift+Home ctrl+v
  printf '用户：%s\r\n密码：%s' "$long_name" "$password" >"$work/expected"
  click_ok
  if wait_for box_open; then
    pass "a pasted name of 10,000 characters still opens the message box"
    xwininfo -id "$box_window" >"$work/geometry"
    box_width=$(geometry_field "^ *Width$")
    box_height=$(geometry_field "^ *Height$")
    box_left=$(geometry_field "Absolute upper-left X")
    box_top=$(geometry_field "Absolute upper-left Y")
    if [ "$box_left" -ge 0 ] && [ "$box_top" -ge 0 ] &&
      [ $((box_left + box_width)) -le "$screen_width" ] &&
      [ $((box_top + box_height)) -le "$screen_height" ]; then
      pass "the message box fits the screen (${box_width} x ${box_height} at ($box_left, $box_top))"
    else
      fail "the message box fits the screen" "${box_width} x ${box_height} at ($box_left, $box_top)"
    fi
    # The text runs from 16 pixels below the top to 16 above the button (23 high, 12 above the
    # bottom): ink in its first line and in its last shows the wrapped text fills the box.
    screenshot=$work/box.png
    text_bottom=$((box_height - 12 - 23 - 16))
    box_painted() {
      import -window "$box_window" "$screenshot" 2>/dev/null &&
        is_dark "$(darkest $((box_width - 32))x13+16+16)" &&
        is_dark "$(darkest $((box_width - 32))x13+16+$((text_bottom - 13)))"
    }
    if [ "$text_bottom" -gt 200 ] && wait_for box_painted; then
      pass "the long text wraps over the box's lines, from the first to the last above its button"
    else
      fail "the long text wraps over the box's lines" "text area 16..$text_bottom of a $box_height-pixel box"
    fi
    xdotool key ctrl+c
    if wait_for clipboard_holds "$work/expected"; then
      pass "Ctrl+C in the box copies the whole 10,000-character name"
    else
      fail "Ctrl+C in the box copies the whole 10,000-character name" \
        "$(wc -c <"$work/clipboard") bytes: $(clipboard_shown)"
    fi
    xdotool key Return
    if wait_for box_closed; then
      pass "Enter closes the box with the long name"
    else
      fail "Enter closes the box with the long name" "still open"
    fi
  else
    fail "a pasted name of 10,000 characters still opens the message box" "no such window"
  fi
else
  fail "xclip puts a 10,000-character text on the clipboard" "clipboard: $(clipboard_shown)"
fi

# ---- closing the window ends the program cleanly, also while its message box is open
ended() { ! kill -0 "$1" 2>/dev/null; }
close_and_check() {
  local name=$1 pid=$2 window=$3 how=${4:-} status=0
  if [ -z "$window" ]; then return; fi
  "$send_close" "$window"
  if wait_for ended "$pid"; then
    wait "$pid" || status=$?
    if [ "$status" -eq 0 ]; then
      pass "$name exits with status 0 when its window is closed$how"
    else
      fail "$name exits with status 0 when its window is closed$how" "status $status: $(cat "$work/$name.err")"
    fi
  else
    fail "$name exits with status 0 when its window is closed$how" "still running after ${wait_seconds} s"
  fi
}
rest_pointer
click_ok
if wait_for box_open; then
  close_and_check demo "$demo_pid" "$demo_window" " while its message box is open"
else
  fail "the message box opens before the window is closed" "no such window"
  close_and_check demo "$demo_pid" "$demo_window"
fi
close_and_check thief "$thief_pid" "$thief_window"

# A missing font or any other trouble (a sanitizer's report, say) is reported on standard
# error.
if [ ! -s "$work/demo.err" ]; then
  pass "the demo wrote nothing to standard error"
else
  fail "the demo wrote nothing to standard error" "$(head -c 400 "$work/demo.err")"
fi

# ---- a second run, closed with no message box open; the first must be gone, or its window
# would be found by the title
if ! ended "$demo_pid"; then
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
fi
start demo2 "$demo"
demo_pid=$last_pid
demo_window=
if wait_for find_demo && [ -n "$demo_window" ]; then
  close_and_check demo2 "$demo_pid" "$demo_window"
  if [ ! -s "$work/demo2.err" ]; then
    pass "the second run wrote nothing to standard error"
  else
    fail "the second run wrote nothing to standard error" "$(head -c 400 "$work/demo2.err")"
  fi
else
  fail "the demo's window opens a second time" "$(cat "$work/demo2.err")"
fi

# ---- SIGTERM ends the program as closing its window does, with status 0. (A program started
# in the background by a script ignores SIGINT from the start, and the program leaves an
# ignored signal ignored.)
for signal in TERM; do
  start "demo_$signal" "$demo"
  demo_pid=$last_pid
  demo_window=
  if wait_for find_demo && [ -n "$demo_window" ]; then
    kill -s "$signal" "$demo_pid"
    status=0
    if wait_for ended "$demo_pid"; then
      wait "$demo_pid" || status=$?
      if [ "$status" -eq 0 ]; then
        pass "SIG$signal ends the demo with status 0"
      else
        fail "SIG$signal ends the demo with status 0" "status $status"
      fi
    else
      fail "SIG$signal ends the demo with status 0" "still running after ${wait_seconds} s"
      kill -9 "$demo_pid" 2>/dev/null || true
    fi
  else
    fail "the demo's window opens for SIG$signal" "$(cat "$work/demo_$signal.err")"
  fi
done


# ---- texts of any size on the clipboard, in a third run. Each text is pasted from xclip into
# the user-name box with Ctrl+V, then copied with Ctrl+C; xclip ends when the demo takes the
# clipboard, which it does only after its paste, and what the demo then serves must be xclip's
# text byte for byte. Above 256 KiB the demo sends in pieces (INCR), and xclip does above about
# 1 MiB. The sizes go down so that the box ends with the 1 MB text, whose message box comes
# next.
# Exactly $1 bytes of UTF-8 on one line: Latin, Chinese and two characters beyond the Basic
# Multilingual Plane, over and over, and ASCII to fill up.
make_text() {
  local size=$1 pattern='Wang 用户名字 𠮷😀 abc ' length
  length=$(printf '%s' "$pattern" | wc -c)
  { yes "$pattern" | tr -d '\n' | head -c $((size / length * length)); } || true
  printf "%$((size % length))s" '' | tr ' ' x
}
demo_running() { ! ended "$demo_pid" && [ -n "$(window_titled "$title")" ]; }
start demo3 "$demo"
demo_pid=$last_pid
demo_window=
if wait_for find_demo && [ -n "$demo_window" ]; then
  for megabytes in 40 20 4 1; do
    text=$work/text-$megabytes.txt
    make_text $((megabytes * 1000 * 1000)) >"$text"
    what="a text of $megabytes MB"
    if ! set_clipboard_file "$text"; then
      fail "xclip puts $what on the clipboard" "clipboard: $(clipboard_shown)"
      continue
    fi
    xclip_pid=$clipboard_pid
    click 200 21
    xdotool key End shift+Home ctrl+v shift+Home ctrl+c
    if wait_for ended "$xclip_pid" && wait_for clipboard_holds "$text"; then
      pass "$what pasted from xclip with Ctrl+V and copied back with Ctrl+C arrives byte for byte"
    else
      fail "$what pasted from xclip with Ctrl+V and copied back with Ctrl+C arrives byte for byte" \
        "$(wc -c <"$work/clipboard") bytes: $(clipboard_shown)"
    fi
    if demo_running; then
      pass "the demo runs on after the copy and paste of $what"
    else
      fail "the demo runs on after the copy and paste of $what" "$(head -c 400 "$work/demo3.err")"
      break
    fi
  done

  # The message box's Ctrl+C takes the same way out, with a message of a megabyte.
  text=$work/text-1.txt
  { printf '用户：' && cat "$text" && printf '\r\n密码：'; } >"$work/expected"
  set_clipboard "not the message" || true
  click_ok
  if demo_running && wait_for box_open; then
    xdotool key ctrl+c
    if wait_for clipboard_holds "$work/expected"; then
      pass "Ctrl+C in the message box copies its whole message of 1 MB"
    else
      fail "Ctrl+C in the message box copies its whole message of 1 MB" \
        "$(wc -c <"$work/clipboard") bytes: $(clipboard_shown)"
    fi
    xdotool key Return
    wait_for box_closed || fail "Enter closes the message box with the 1 MB message" "still open"
  else
    fail "\"确定\" with the 1 MB name opens the message box" "no such window"
  fi

  # A program that stops sending half-way: the paste gives up (after 5 s without progress),
  # tells the user in a message box and leaves the name as it was.
  "$clipboard_peer" stalled-owner >"$work/peer.out" 2>"$work/peer.err" &
  peer_pid=$!
  started+=("$peer_pid")
  peer_owns() { grep -qx owner "$work/peer.out"; }
  if wait_for peer_owns; then
    click 200 21
    xdotool key End shift+Home ctrl+v
    if wait_for box_open; then
      # xclip takes the clipboard from the stalled program first: reading from that one would
      # never end.
      set_clipboard "not the report" || true
      xdotool key ctrl+c
      report_copied() {
        timeout "$wait_seconds" xclip -selection clipboard -o -t UTF8_STRING >"$work/clipboard" 2>/dev/null &&
          grep -q 'could not be pasted' "$work/clipboard"
      }
      if wait_for report_copied; then
        pass "a paste from a program that stops sending ends in a message box that says so"
      else
        fail "a paste from a program that stops sending ends in a message box that says so" \
          "the box says: $(clipboard_shown)"
      fi
      xdotool key Return
      wait_for box_closed || fail "Enter closes the box of the failed paste" "still open"
      xdotool key End shift+Home ctrl+c
      if wait_for clipboard_holds "$text"; then
        pass "the failed paste leaves the name as it was"
      else
        fail "the failed paste leaves the name as it was" \
          "$(wc -c <"$work/clipboard") bytes: $(clipboard_shown)"
      fi
    else
      fail "a paste from a program that stops sending ends in a message box that says so" \
        "no message box; the demo is $(demo_running && echo running || echo gone)"
    fi
  else
    fail "ClipboardPeer takes the clipboard" "$(cat "$work/peer.err")"
  fi
  # Gone in any case, with the clipboard if it still has it: xclip would wait for its pieces
  # for ever.
  kill "$peer_pid" 2>/dev/null || true
  wait "$peer_pid" 2>/dev/null || true

  # A program that asks for the demo's 1 MB text and vanishes after the first go-ahead: the
  # demo's next piece goes to a window that is gone (an X error on its connection), and it runs
  # on, serving its text whole to the next program that asks.
  if clipboard_holds "$text" &&
    [ "$("$clipboard_peer" vanishing-requestor 2>"$work/peer.err")" = incr ]; then
    if demo_running && wait_for clipboard_holds "$text"; then
      pass "a program that vanishes half-way through a transfer leaves the demo running and its text whole"
    else
      fail "a program that vanishes half-way through a transfer leaves the demo running and its text whole" \
        "$(wc -c <"$work/clipboard") bytes: $(clipboard_shown)"
    fi
  else
    fail "ClipboardPeer asks the demo for its 1 MB text and gets it in pieces" \
      "$(cat "$work/peer.err"); clipboard: $(clipboard_shown)"
  fi

  # The older text target, STRING, is Latin-1 both ways: a program that offers nothing else
  # has its text pasted as the same characters, and the demo's text read as STRING comes out
  # one byte per character, with '?' for each character that Latin-1 lacks.
  printf 'caf\351 na\357ve' >"$work/latin1"
  printf 'café naïve李𠮷' >"$work/latin1.utf8"
  printf 'caf\351 na\357ve??' >"$work/latin1.out"
  latin1_served() {
    timeout "$wait_seconds" xclip -selection clipboard -o -t STRING 2>/dev/null | cmp -s - "$1"
  }
  xclip -selection clipboard -t STRING -quiet -i "$work/latin1" >/dev/null 2>&1 &
  xclip_pid=$!
  started+=("$xclip_pid")
  if wait_for latin1_served "$work/latin1"; then
    click 200 21
    xdotool key End shift+Home ctrl+v
    xdotool type "李𠮷"
    xdotool key shift+Home ctrl+c
    if wait_for ended "$xclip_pid" && wait_for clipboard_holds "$work/latin1.utf8"; then
      pass "a text offered only as Latin-1 (STRING) is pasted as the same characters"
    else
      fail "a text offered only as Latin-1 (STRING) is pasted as the same characters" \
        "clipboard: $(clipboard_shown)"
    fi
    if latin1_served "$work/latin1.out"; then
      pass "the demo's text read as STRING is Latin-1"
    else
      fail "the demo's text read as STRING is Latin-1" \
        "$(timeout "$wait_seconds" xclip -selection clipboard -o -t STRING 2>/dev/null | od -An -c | head -c 120)"
    fi
  else
    fail "xclip offers a Latin-1 text as STRING" "it does not"
  fi
  timeout "$wait_seconds" xclip -selection clipboard -o -t TARGETS >"$work/targets" 2>/dev/null || true
  missing_targets=
  for target in TARGETS TIMESTAMP UTF8_STRING TEXT 'text/plain;charset=utf-8' text/plain STRING; do
    grep -qxF "$target" "$work/targets" || missing_targets="$missing_targets $target"
  done
  if [ -z "$missing_targets" ]; then
    pass "the demo offers the text targets ($(tr '\n' ' ' <"$work/targets"))"
  else
    fail "the demo offers the text targets" "missing:$missing_targets; offered: $(tr '\n' ' ' <"$work/targets")"
  fi

  close_and_check demo3 "$demo_pid" "$demo_window" " after the large copies and pastes"
  if [ ! -s "$work/demo3.err" ]; then
    pass "the third run wrote nothing to standard error"
  else
    fail "the third run wrote nothing to standard error" "$(head -c 400 "$work/demo3.err")"
  fi
else
  fail "the demo's window opens a third time" "$(cat "$work/demo3.err")"
fi

# ---- an X protocol error on SDL's connection is reported and the program goes on, to end
# with status 0 when its window is closed (Xlib's default handler would end it with 1)
start probe "$x_error_probe"
probe_pid=$last_pid
probe_window=
probe_went_on() { grep -qx "still here" "$work/probe.out"; }
find_probe() {
  probe_window=$(window_titled "X Error Probe")
  [ -n "$probe_window" ]
}
if wait_for probe_went_on && wait_for find_probe; then
  if grep -q "^X error: BadWindow" "$work/probe.err"; then
    pass "an X protocol error on SDL's connection is reported on standard error and the program goes on"
  else
    fail "an X protocol error on SDL's connection is reported on standard error" \
      "$(head -c 400 "$work/probe.err")"
  fi
  close_and_check probe "$probe_pid" "$probe_window" " after an X protocol error"
else
  fail "a program goes on after an X protocol error on SDL's connection" \
    "$(cat "$work/probe.out") $(head -c 400 "$work/probe.err")"
fi

# Runs tests/e2e/<name>.sh, a test in a desktop session of its own, and counts its checks; a
# script that fails without saying which check failed counts as one failure.
run_session_test() {
  local name=$1 what=$2 status=0
  bash "$(dirname "$0")/$name.sh" "$build" >"$work/$name.log" 2>"$work/$name.err" || status=$?
  grep -E '^(PASS|FAIL|SKIP): ' "$work/$name.log" || true
  passed=$((passed + $(grep -c '^PASS: ' "$work/$name.log" || true)))
  failed=$((failed + $(grep -c '^FAIL: ' "$work/$name.log" || true)))
  if [ "$status" -ne 0 ] && ! grep -q '^FAIL: ' "$work/$name.log"; then
    fail "$what ran" "status $status: $(tail -n 5 "$work/$name.err" | tr '\n' ' ')"
  fi
}

# ---- what a screen reader reads (AT-SPI), in a session of its own
run_session_test a11y "the screen-reader test"

# ---- typing through a real input method (IBus), in a session of its own
run_session_test ime "the input method test"

summary_and_exit
