#!/usr/bin/env bash
# What accessibility costs the demo's start-up: the time from exec to the first frame on screen
# (FirstFrameProbe) and the peak resident memory (VmHWM) read at that frame, medians of --runs
# runs with the programs interleaved so that all see the same machine load, in a private Xvfb
# and a D-Bus session of its own with the AT-SPI bus running. Rows:
#   before  a demo built without accessibility (--before, from an earlier commit)
#   off     this demo while nobody wants accessibility (it asks the bus and stays off)
#   on      this demo with TESSALY_ACCESSIBILITY=1 (the bridge loaded, the tree published)
# and the ratio of each to "before". Prints a markdown table.
#
# usage: bench/accessibility_cost.sh --before PATH [--after PATH] [--probe PATH] [--runs N]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
before=
after=$repo/build/release/demo/Project1
probe=$repo/build/release/bench/FirstFrameProbe
runs=20

while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --after) after=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
if [ -z "$before" ] || [ ! -x "$before" ] || [ ! -x "$after" ] || [ ! -x "$probe" ]; then
  sed -n '12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi

if [ -z "${TESSALY_BENCH_SESSION:-}" ]; then
  exec env TESSALY_BENCH_SESSION=1 dbus-run-session -- bash "$0" --before "$before" \
    --after "$after" --probe "$probe" --runs "$runs"
fi

work=$(mktemp -d)
script=accessibility_cost.sh
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$repo/bench/support/common.sh"
launcher_pid=
finish() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  bench_cleanup
}
trap finish EXIT
bench_start_xvfb
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=$!
# Without a desktop's settings the launcher says assistive technology is wanted: say nobody
# wants it, so that "off" measures the demo that asks the bus and stays off.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.05
done
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$property" \
    variant:boolean:false >/dev/null
done

names=(before off on)
declare -A command=(
  [before]="$before"
  [off]="env TESSALY_ACCESSIBILITY= $after"
  [on]="env TESSALY_ACCESSIBILITY=1 $after"
)
for run in $(seq "$runs"); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086  # the command is split into its words on purpose
    if bench_launch "$work/probe.err" "$probe" -- ${command[$name]}; then
      awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status" >>"$work/$name.hwm"
      echo "$first_frame_us" >>"$work/$name.frame"
      bench_finish
    else
      echo "$script: $name: run $run showed no first frame" >&2
    fi
  done
  echo "$script: run $run of $runs done" >&2
done

frame_before=$(bench_median <"$work/before.frame")
hwm_before=$(bench_median <"$work/before.hwm")
echo "| demo | first frame (ms) | ratio | peak RSS (KiB) | ratio |"
echo "| --- | --- | --- | --- | --- |"
for name in "${names[@]}"; do
  frame=$(bench_median <"$work/$name.frame")
  hwm=$(bench_median <"$work/$name.hwm")
  awk -v n="$name" -v f="$frame" -v fb="$frame_before" -v h="$hwm" -v hb="$hwm_before" \
    'BEGIN { printf "| %s | %.1f | %.3f | %d | %.3f |\n", n, f / 1000, f / fb, h, h / hb }'
done
