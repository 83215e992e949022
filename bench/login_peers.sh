#!/usr/bin/env bash
# The demo's login dialog against the same dialog painted by the floor (bench/floor/FloorDemo:
# SDL2 + Cairo + Pango alone) and written with two peer toolkits, FLTK 1.3 and GTK 3
# (bench/peers/fltk_login.cpp, gtk_login.cpp), all in one private Xvfb server and one run, the
# programs interleaved (their order turning from run to run) so that all see the same machine
# load. Prints one markdown table of figures and one of the ratios the demo is held to:
#   - first frame: the time from exec to the whole dialog on screen (labels and the second
#     button's caption drawn), watched from outside by FirstFrameProbe; median of --runs starts.
#     Target: demo / floor ≤ 1.15, and below GTK's.
#   - first-frame CPU: the CPU time (user + system, all threads, ended ones included) the
#     program has spent when its first frame is seen, read from its CPU clock by FirstFrameProbe;
#     median of the same starts. Target: demo / floor ≤ 1.0 and demo / FLTK ≤ 1.6.
#   - peak resident memory: VmHWM of /proc/PID/status as soon as the first frame is seen;
#     median of the same starts. Target: demo / floor ≤ 1.05, and below GTK's.
#   - key to pixels: the time from a key sent through XTEST (as xdotool sends it) to a change in
#     the user-name box's pixels, read back over the X connection every 0.1 ms by LoginProbe
#     (its header says what counts as a change); --keys characters per start, pooled over all
#     starts; median and 95th percentile. Target: demo / floor ≤ 1.1 for both.
#   - idle CPU: user + system CPU time of the whole process (all threads) over --idle-seconds
#     with the focus in the user-name box and nothing happening, scaled to 10 s; median of
#     --idle-runs starts. The demo's timer service ticks at 1 kHz while any timer exists (the
#     edit's caret timer always does), so the demo is held to the floor with a bare 1 ms tick
#     thread beside it (FloorDemo --tick-thread): target demo / (floor + tick) ≤ 1.2. The peers
#     tick at no fixed rate: FLTK 1.3's caret does not blink, GTK's blinks and stops blinking
#     after 10 s without a key; the table shows what the 1 kHz tick costs against them.
#
# Every program is started once per figure set: FirstFrameProbe starts it and reports its first
# frame, the script reads its memory, then LoginProbe clicks into the user-name box and types
# (or, in the idle starts, waits), and the program is ended with SIGTERM.
#
# The peers are installed (Debian packages, only those that are missing) and built (g++ and
# pkg-config, into build/peers) by this script alone: they are never dependencies of the
# library, its tests or CI. The demo, the floor and both probes come from the project's release
# build; build them first:
#   cmake --preset release
#   cmake --build --preset release --target Project1 FloorDemo FirstFrameProbe LoginProbe
#
# --demo-before PATH adds another build of the demo (an earlier commit's, say) to the same
# interleaved starts, shown as "demo before" with its own ratios to the floor.
#
# usage: bench/login_peers.sh [--build DIR] [--runs N] [--keys N] [--idle-runs N]
#                             [--idle-seconds S] [--demo-before PATH] [--build-peers-only]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build/release
peers_dir=$repo/build/peers
runs=10
keys=20
idle_runs=3
idle_seconds=10
build_only=
demo_before=

while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --idle-runs) idle_runs=$2; shift 2 ;;
    --idle-seconds) idle_seconds=$2; shift 2 ;;
    --demo-before) demo_before=$2; shift 2 ;;
    --build-peers-only) build_only=1; shift ;;
    *) sed -n '41,42p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

# ---- The peers' packages, only those that are missing.
packages=(g++ pkg-config libfltk1.3-dev libgtk-3-dev xvfb)
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

# ---- The peers, rebuilt when their source is newer than the program.
mkdir -p "$peers_dir"
flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror)
build_peer() {  # name, then the compiler and linker flags of its toolkit
  local name=$1 source=$repo/bench/peers/$1.cpp program=$peers_dir/$1
  shift
  if [ ! -x "$program" ] || [ "$source" -nt "$program" ]; then
    echo "login_peers.sh: building $program" >&2
    g++ "${flags[@]}" "$source" -o "$program" "$@"
  fi
}
# shellcheck disable=SC2046  # the toolkits' flags are words
build_peer fltk_login $(fltk-config --cxxflags) $(fltk-config --ldflags)
# shellcheck disable=SC2046
build_peer gtk_login $(pkg-config --cflags --libs gtk+-3.0 fontconfig)
[ -z "$build_only" ] || exit 0

first_frame_probe=$build/bench/FirstFrameProbe
login_probe=$build/bench/LoginProbe
# ---- A private X server on a display nobody uses.
work=$(mktemp -d)
script=login_peers.sh
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$repo/bench/support/common.sh"
bench_require_programs 35,36 "$build/demo/Project1" "$build/bench/FloorDemo" \
  "$first_frame_probe" "$login_probe"
bench_start_x11_session

# name: command, window title, background for FirstFrameProbe
declare -A command=(
  [demo]="$build/demo/Project1"
  [demo_before]="$demo_before"
  [floor]="$build/bench/FloorDemo"
  [floor_tick]="$build/bench/FloorDemo --tick-thread"
  [fltk]="$peers_dir/fltk_login"
  [gtk]="$peers_dir/gtk_login"
)
declare -A title=(
  [demo]="Tessaly Demo" [demo_before]="Tessaly Demo" [floor]="Tessaly Demo" [floor_tick]="Tessaly Demo"
  [fltk]="Tessaly Demo FLTK" [gtk]="Tessaly Demo GTK"
)
declare -A background=([demo]=F0F0F0 [demo_before]=F0F0F0 [floor]=F0F0F0 [floor_tick]=F0F0F0 [fltk]=any [gtk]=any)
declare -A label=(
  [demo]="demo" [demo_before]="demo before" [floor]="floor" [floor_tick]="floor + bare 1 ms tick thread"
  [fltk]="FLTK 1.3" [gtk]="GTK 3"
)
start_names=(demo floor fltk gtk)
idle_names=(demo floor floor_tick fltk gtk)
table_names=(demo floor floor_tick fltk gtk)
if [ -n "$demo_before" ]; then
  if [ ! -x "$demo_before" ]; then
    echo "login_peers.sh: no program at $demo_before" >&2
    exit 1
  fi
  start_names+=(demo_before)
  idle_names+=(demo_before)
  table_names=(demo demo_before floor floor_tick fltk gtk)
fi
for name in "${idle_names[@]}"; do
  : >"$work/$name.frame" ; : >"$work/$name.cpu" ; : >"$work/$name.hwm" ; : >"$work/$name.keys" ; : >"$work/$name.idle"
  : >"$work/$name.missed"
done

# Starts one of the programs under FirstFrameProbe (see bench_launch).
launch() {  # name
  # shellcheck disable=SC2086  # the command is words
  bench_launch "$work/$1.err" "$first_frame_probe" --title "${title[$1]}" \
    --background "${background[$1]}" --timeout-ms 30000 -- ${command[$1]}
}

for run in $(seq "$runs"); do
  for name in $(bench_rotated "$run" "${start_names[@]}"); do
    if ! launch "$name"; then
      echo "login_peers.sh: $name: run $run showed no first frame" >&2
      continue
    fi
    awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status" >>"$work/$name.hwm"
    echo "$first_frame_us" >>"$work/$name.frame"
    echo "$first_frame_cpu_us" >>"$work/$name.cpu"
    if output=$("$login_probe" --title "${title[$name]}" --pid "$program_pid" keys "$keys" 2>>"$work/$name.err"); then :; else
      echo "login_peers.sh: $name: the key probe failed in run $run: $(tail -n 1 "$work/$name.err")" >&2
    fi
    printf '%s\n' "$output" | awk '/^key_us / { print $2 }' >>"$work/$name.keys"
    printf '%s\n' "$output" | awk '/^missed / { print $2 }' >>"$work/$name.missed"
    bench_finish
  done
  echo "login_peers.sh: start-up and key run $run of $runs done" >&2
done

for run in $(seq "$idle_runs"); do
  for name in $(bench_rotated "$run" "${idle_names[@]}"); do
    launch "$name" || continue
    if output=$("$login_probe" --title "${title[$name]}" --pid "$program_pid" idle "$idle_seconds" 2>>"$work/$name.err"); then
      printf '%s\n' "$output" | awk -v s="$idle_seconds" '/^idle_cpu_s / { printf "%.5f\n", $2 * 10 / s }' >>"$work/$name.idle"
    else
      echo "login_peers.sh: $name: the idle probe failed: $(tail -n 1 "$work/$name.err")" >&2
    fi
    bench_finish
  done
  echo "login_peers.sh: idle run $run of $idle_runs done" >&2
done

# ---- The tables.
quantile() {  # q in 0..1: the nearest-rank quantile of the numbers on standard input
  sort -g | awk -v q="$1" '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a"; exit }
    r = int(q * NR + 0.999999); if (r < 1) r = 1; if (r > NR) r = NR; print v[r] }'
}
scaled() {  # divisor, decimals: the value on standard input divided, or n/a
  awk -v d="$1" -v p="$2" '{ if ($1 == "n/a") print "n/a"; else printf "%.*f\n", p, $1 / d }'
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "n/a" || b == "n/a" || b + 0 == 0) print "n/a"; else printf "%.2f\n", a / b }'
}
verdict() {  # ratio, target, "le" or "lt"
  awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN {
    if (r == "n/a") { print "n/a"; exit }
    met = op == "lt" ? r + 0 < t + 0 : r + 0 <= t + 0
    print met ? "met" : "missed" }'
}

declare -A frame cpu hwm median p95 idle count missed
for name in "${idle_names[@]}"; do
  frame[$name]=$(bench_median <"$work/$name.frame" | scaled 1000 1)
  cpu[$name]=$(bench_median <"$work/$name.cpu" | scaled 1000 1)
  hwm[$name]=$(bench_median <"$work/$name.hwm" | scaled 1024 1)
  median[$name]=$(bench_median <"$work/$name.keys" | scaled 1000 2)
  p95[$name]=$(quantile 0.95 <"$work/$name.keys" | scaled 1000 2)
  idle[$name]=$(bench_median <"$work/$name.idle" | scaled 1 4)
  count[$name]=$(wc -l <"$work/$name.keys")
  missed[$name]=$(awk '{ s += $1 } END { print s + 0 }' "$work/$name.missed")
done
for name in floor_tick; do frame[$name]=—; cpu[$name]=—; hwm[$name]=—; median[$name]=—; p95[$name]=—; done

echo
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(nproc) cores."
echo
echo "| program | first frame (ms) | first-frame CPU (ms) | peak RSS (MiB) | key → pixels median (ms) | key → pixels p95 (ms) | idle CPU (s per 10 s) |"
echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"
for name in "${table_names[@]}"; do
  echo "| ${label[$name]} | ${frame[$name]} | ${cpu[$name]} | ${hwm[$name]} | ${median[$name]} | ${p95[$name]} | ${idle[$name]} |"
done
echo
echo "First frame and memory: median of $runs starts each. Keys: ${count[demo]} (demo), ${count[floor]} (floor)," \
  "${count[fltk]} (FLTK), ${count[gtk]} (GTK) typed characters over those starts;" \
  "keys without a change within 1 s: demo ${missed[demo]}, floor ${missed[floor]}, FLTK ${missed[fltk]}, GTK ${missed[gtk]}." \
  "Idle: median of $idle_runs starts of $idle_seconds s each, scaled to 10 s."
echo
echo "| ratio | value | target | |"
echo "| --- | ---: | ---: | --- |"
row() {  # text, ratio, target text, target, op
  echo "| $1 | $2 | $3 | $(verdict "$2" "$4" "$5") |"
}
r=$(ratio "${frame[demo]}" "${frame[floor]}"); row "first frame, demo / floor" "$r" "≤ 1.15" 1.15 le
r=$(ratio "${frame[demo]}" "${frame[gtk]}"); row "first frame, demo / GTK" "$r" "< 1" 1 lt
r=$(ratio "${cpu[demo]}" "${cpu[floor]}"); row "first-frame CPU, demo / floor" "$r" "≤ 1.0" 1.0 le
r=$(ratio "${cpu[demo]}" "${cpu[fltk]}"); row "first-frame CPU, demo / FLTK" "$r" "≤ 1.6" 1.6 le
r=$(ratio "${hwm[demo]}" "${hwm[floor]}"); row "peak RSS, demo / floor" "$r" "≤ 1.05" 1.05 le
r=$(ratio "${hwm[demo]}" "${hwm[gtk]}"); row "peak RSS, demo / GTK" "$r" "< 1" 1 lt
r=$(ratio "${median[demo]}" "${median[floor]}"); row "key → pixels median, demo / floor" "$r" "≤ 1.1" 1.1 le
r=$(ratio "${p95[demo]}" "${p95[floor]}"); row "key → pixels p95, demo / floor" "$r" "≤ 1.1" 1.1 le
r=$(ratio "${idle[demo]}" "${idle[floor_tick]}"); row "idle CPU, demo / (floor + 1 ms tick)" "$r" "≤ 1.2" 1.2 le
if [ -n "$demo_before" ]; then
  echo "| first frame; first-frame CPU; peak RSS, demo before / floor | $(ratio "${frame[demo_before]}" "${frame[floor]}"); $(ratio "${cpu[demo_before]}" "${cpu[floor]}"); $(ratio "${hwm[demo_before]}" "${hwm[floor]}") | — | |"
  echo "| first-frame CPU, demo before / FLTK | $(ratio "${cpu[demo_before]}" "${cpu[fltk]}") | — | |"
fi
echo "| first frame, demo / FLTK | $(ratio "${frame[demo]}" "${frame[fltk]}") | — | |"
echo "| peak RSS, demo / FLTK | $(ratio "${hwm[demo]}" "${hwm[fltk]}") | — | |"
echo "| key → pixels median, demo / FLTK; demo / GTK | $(ratio "${median[demo]}" "${median[fltk]}"); $(ratio "${median[demo]}" "${median[gtk]}") | — | |"
echo "| key → pixels p95, demo / FLTK; demo / GTK | $(ratio "${p95[demo]}" "${p95[fltk]}"); $(ratio "${p95[demo]}" "${p95[gtk]}") | — | |"
echo "| idle CPU, demo − FLTK; demo − GTK (s per 10 s) | $(awk -v a="${idle[demo]}" -v b="${idle[fltk]}" 'BEGIN { printf "%.4f", a - b }'); $(awk -v a="${idle[demo]}" -v b="${idle[gtk]}" 'BEGIN { printf "%.4f", a - b }') | — | |"
