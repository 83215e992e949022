#!/usr/bin/env bash
# End-to-end test of what a screen reader reads: the demo in its own Xvfb and its own D-Bus
# session with the AT-SPI accessibility bus, read and driven by tests/e2e/a11y_check.py through
# pyatspi (the system python3, where Debian puts pyatspi) while xdotool types. Prints one PASS
# or FAIL line per check and exits non-zero if any failed; SKIPs when the bus cannot start.
#
# usage: tests/e2e/a11y.sh <build-dir>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
demo=$build/demo/Project1

# Its own D-Bus session: the daemon and everything started here end with it.
if [ -z "${TESSALY_A11Y_SESSION:-}" ]; then
  exec env TESSALY_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

export LC_ALL=C.UTF-8
readonly wait_seconds=30
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# shellcheck source=tests/e2e/programs.sh
source "$here/programs.sh"
started=()  # programs started here, ended by their ids on exit
trap end_programs EXIT

unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=("$!")
wait_for test -s "$work/display" || { echo "a11y: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ]; then
  echo "SKIP: a11y: no AT-SPI bus launcher ($launcher)"
  exit 0
fi
start launcher "$launcher" --launch-immediately
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
if ! wait_for a11y_bus; then
  echo "SKIP: a11y: the accessibility bus did not start"
  exit 0
fi
# Without a desktop's settings the launcher says assistive technology is wanted; say that
# nobody wants it yet, as a desktop without a screen reader does.
a11y_status() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" "variant:boolean:$2" \
    >/dev/null
}
a11y_status IsEnabled false
a11y_status ScreenReaderEnabled false
wanted=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.GetAll string:org.a11y.Status | grep -c 'boolean true' || true)

start demo "$demo"
demo_pid=$last_pid
find_demo() { demo_window=$(xdotool search --name '^Tessaly Demo$' 2>/dev/null | head -n 1); [ -n "$demo_window" ]; }
if ! wait_for find_demo; then
  echo "FAIL: a11y: the demo's window appears ($(head -c 400 "$work/demo.err"))"
  exit 1
fi
# Nobody wants accessibility yet: the demo stays off the bus (the bridge is not even loaded).
on_bus() {
  /usr/bin/python3 -c 'import sys, pyatspi
sys.exit(0 if any(a is not None and a.name == "Project1" for a in pyatspi.Registry.getDesktop(0)) else 1)'
}
sleep 1  # time for the demo's question to the bus: a demo that wrongly turned on would show
if [ "$wanted" -ne 0 ]; then
  echo "SKIP: a11y: the demo stays off while nobody wants accessibility (the bus keeps saying it is wanted)"
elif on_bus; then
  echo "FAIL: a11y: the demo stays off the bus while nobody wants accessibility"
else
  echo "PASS: a11y: the demo stays off the bus while nobody wants accessibility"
fi
if [ "$wanted" -ne 0 ]; then
  :
elif ! grep -q atk-bridge "/proc/$demo_pid/maps"; then
  echo "PASS: a11y: the bridge is not loaded while accessibility is off"
else
  echo "FAIL: a11y: the bridge is not loaded while accessibility is off"
fi
# A screen reader that starts after the demo says so on the bus, as a desktop's settings do:
# the demo hears it and turns itself on (a11y_check.py waits for it to appear on the bus).
a11y_status ScreenReaderEnabled true
eval "$(xdotool getwindowgeometry --shell "$demo_window")"  # X, Y, WIDTH, HEIGHT

status=0
/usr/bin/python3 "$here/a11y_check.py" "$demo_window" "$X" "$Y" || status=$?
if [ "$status" -ne 0 ]; then
  echo "a11y: the demo's errors: $(head -c 400 "$work/demo.err")" >&2
fi
exit "$status"
