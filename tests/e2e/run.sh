#!/usr/bin/env bash
# End-to-end tests: the real demo program in a real X server (Xvfb, no window manager), driven
# and inspected from outside with xdotool, xwininfo, xprop and ImageMagick, as a user's desktop
# would see it. Prints one PASS or FAIL line per check and exits non-zero if any check failed.
#
# usage: tests/e2e/run.sh <build-dir>
#
# The build directory must hold demo/Project1 and the helpers of tests/e2e (GlyphCheck,
# FocusThief, SendClose). Waits poll generously (up to 30 s) so that a loaded machine does not
# fail a check; nothing here measures speed.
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
for program in "$demo" "$glyph_check" "$focus_thief" "$send_close"; do
  if [ ! -x "$program" ]; then
    echo "e2e: $program is missing; build the project first" >&2
    exit 2
  fi
done
for tool in Xvfb xdotool xwininfo xprop import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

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
fail() {
  echo "FAIL: $1${2:+ ($2)}"
  failed=$((failed + 1))
}
summary_and_exit() {
  echo "e2e: $passed passed, $failed failed"
  if [ "$failed" -eq 0 ]; then exit 0; fi
  exit 1
}

# Runs the command every 0.1 s until it succeeds (returns 0) or wait_seconds pass (returns 1).
wait_for() {
  local tries=$((wait_seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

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

# Starts a program in the background with its output in $work/<name>.out and .err; sets
# last_pid.
start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  last_pid=$!
  started+=("$last_pid")
}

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
  else
    fail "the other window is told that it lost the focus" "$(tr '\n' ';' <"$work/thief.out")"
  fi
else
  fail "a click on the demo's empty area gives it the keyboard focus" "the demo had the focus already"
fi

# ---- closing the window ends the program cleanly
ended() { ! kill -0 "$1" 2>/dev/null; }
close_and_check() {
  local name=$1 pid=$2 window=$3 status=0
  if [ -z "$window" ]; then return; fi
  "$send_close" "$window"
  if wait_for ended "$pid"; then
    wait "$pid" || status=$?
    if [ "$status" -eq 0 ]; then
      pass "$name exits with status 0 when its window is closed"
    else
      fail "$name exits with status 0 when its window is closed" "status $status: $(cat "$work/$name.err")"
    fi
  else
    fail "$name exits with status 0 when its window is closed" "still running after ${wait_seconds} s"
  fi
}
close_and_check demo "$demo_pid" "$demo_window"
close_and_check thief "$thief_pid" "$thief_window"

# A missing font or any other trouble is reported on standard error.
if [ ! -s "$work/demo.err" ]; then
  pass "the demo wrote nothing to standard error"
else
  fail "the demo wrote nothing to standard error" "$(head -c 400 "$work/demo.err")"
fi

summary_and_exit
