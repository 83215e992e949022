#!/usr/bin/env bash
# CPU time per keystroke, measured from outside in real windows: the skin edit box (ours), the
# floor (bench/floor/FloorDemo: SDL2 + Cairo + Pango alone, appending the typed character to
# its text and repainting the line), FLTK 1.3's Fl_Input and GTK 3's GtkEntry, each with one
# single-line input holding N characters (0 and 10,000), focused, the caret at the end. All in
# one private Xvfb server and one run, the programs interleaved (their order turning from run to
# run) so that all see the same machine load.
#
# KeyCpuProbe (its header says how) types --keys keys into each program through XTEST, 'x' and
# BackSpace in turn, each key sent once the last one is handled (the window's pixels changed, or
# the program's CPU time grew and stopped), and reads the process's CPU time (all threads,
# /proc/PID/task/*/schedstat) before and after, each time once the program is quiet (work a key
# leaves for later is counted): raw CPU per key = the difference / keys. It then reads the CPU time of an idle interval of the same wall time in the same
# process: a program's timers cost CPU while nothing happens (ours ticks at 1 kHz while any timer
# exists, and the edit's caret timer always does; the floor's and GTK's carets blink, FLTK 1.3's
# does not), so corrected CPU per key = (keys' CPU - idle CPU) / keys. The corrected figure is
# the fair comparison of what a key costs and is the one the targets use; both are printed.
# Beside it, the main thread's share of the corrected figure, read the same way from
# /proc/PID/task/PID/schedstat: what the event loop and the painting cost without the threads
# beside them (ours has the timer thread, GTK its own helpers; FLTK 1.3 has one thread).
# Each figure is the median over --runs starts.
#
# Targets (corrected CPU per key, ratios within this run): at 10,000 characters ours ≤ 0.8 ×
# FLTK; on an empty box ours ≤ 1.0 × FLTK. Ours / floor and ours / GTK are printed beside them.
#
# The peers are installed (Debian packages, only those that are missing) and built (g++ and
# pkg-config, into build/peers) by bench/edit_peers.sh, which this script calls: they are never
# dependencies of the library, its tests or CI. Ours, the floor and the probe come from the project's release build;
# build them first:
#   cmake --preset release -DTESSALY_BUILD_BENCH=ON
#   cmake --build --preset release --target EditKeystroke FloorDemo KeyCpuProbe
#
# usage: bench/keystroke_cpu.sh [--build DIR] [--runs N] [--keys N] [--sizes "0 10000"]
#                               [--programs "ours floor fltk gtk"]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build/release
runs=3
keys=2000
sizes=(0 10000)
programs=(ours floor fltk gtk)

while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --sizes) read -r -a sizes <<<"$2"; shift 2 ;;
    --programs) read -r -a programs <<<"$2"; shift 2 ;;
    *) sed -n '30,31p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

# ---- The peers (and their packages), built by the script that owns them.
bash "$repo/bench/edit_peers.sh" --build-peers-only
peers_dir=$repo/build/peers

probe=$build/bench/KeyCpuProbe
# ---- A private X server on a display nobody uses.
work=$(mktemp -d)
script=keystroke_cpu.sh
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$repo/bench/support/common.sh"
bench_require_programs 27,28 "$build/bench/EditKeystroke" "$build/bench/FloorDemo" "$probe"
bench_start_x11_session

# name: the command before N, the window's title
declare -A command=(
  [ours]="$build/bench/EditKeystroke --window"
  [floor]="$build/bench/FloorDemo --text"
  [fltk]="$peers_dir/fltk_input --window"
  [gtk]="$peers_dir/gtk_entry --window"
)
declare -A title=([ours]=EditKeystroke [floor]="Tessaly Demo" [fltk]=fltk_input [gtk]=gtk_entry)
declare -A label=([ours]=ours [floor]=floor [fltk]="FLTK 1.3 Fl_Input" [gtk]="GTK 3 GtkEntry")

# Ends a program: SIGTERM, and SIGKILL if it has not gone within a second (a program that
# turns SIGTERM into a quit message may not end its loop on it).
finish() {  # pid
  kill "$1" 2>/dev/null || true
  for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

loads=()
for run in $(seq "$runs"); do
  for size in "${sizes[@]}"; do
    for name in $(bench_rotated "$run" "${programs[@]}"); do
      # shellcheck disable=SC2086  # the command is words
      ${command[$name]} "$size" >>"$work/$name.$size.err" 2>&1 &
      program_pid=$!
      if output=$("$probe" --title "${title[$name]}" --pid "$program_pid" --keys "$keys" \
        2>>"$work/$name.$size.err"); then
        printf '%s\n' "$output" | awk '
          { v[$1] = $2 }
          END { printf "%.3f %.3f %.3f %d %d %.3f\n", v["cpu_ns"] / v["keys"] / 1e3,
                (v["cpu_ns"] - v["idle_cpu_ns"]) / v["keys"] / 1e3,
                v["idle_cpu_ns"] / v["wall_ns"] * 1e3, v["missed"], v["by_pixels"],
                (v["main_cpu_ns"] - v["main_idle_cpu_ns"]) / v["keys"] / 1e3 }' >>"$work/$name.$size"
      else
        echo "keystroke_cpu.sh: $name at $size characters failed in run $run: $(tail -n 1 "$work/$name.$size.err")" >&2
      fi
      finish "$program_pid"
      program_pid=
    done
  done
  loads+=("$(cut -d' ' -f1-3 /proc/loadavg)")
  echo "keystroke_cpu.sh: run $run of $runs done (load $(cut -d' ' -f1 /proc/loadavg))" >&2
done

# ---- The table.
column() {  # name, size, column number: the median of that column over the runs, or n/a
  if [ -s "$work/$1.$2" ]; then awk -v c="$3" '{ print $c }' "$work/$1.$2" | bench_median; else echo n/a; fi
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "n/a" || b == "n/a" || b + 0 == 0) print "n/a"; else printf "%.2f\n", a / b }'
}
verdict() {  # ratio, target
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (r == "n/a") print "n/a"; else if (r + 0 <= t + 0) print "met"; else print "missed" }'
}
fixed() { awk -v v="$1" -v p="$2" 'BEGIN { if (v == "n/a") print v; else printf "%.*f\n", p, v }'; }
grouped() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

echo
echo "Load average (1, 5, 15 min) after each run: ${loads[*]/%/;} on $(nproc) cores."
echo
echo "CPU per keystroke (µs; $keys keys per start, 'x' and BackSpace in turn, through XTEST; median of $runs starts):"
echo
echo "| characters | program | raw CPU / key | idle-corrected CPU / key | of it, main thread | idle CPU (ms per s) | keys paced by pixels / by CPU; missed (all starts) |"
echo "| ---: | --- | ---: | ---: | ---: | ---: | ---: |"
declare -A corrected main_thread
for size in "${sizes[@]}"; do
  for name in "${programs[@]}"; do
    corrected[$name.$size]=$(column "$name" "$size" 2)
    main_thread[$name.$size]=$(column "$name" "$size" 6)
    paced=n/a
    if [ -s "$work/$name.$size" ]; then
      paced=$(awk -v k="$keys" '{ m += $4; p += $5; n += k } END { printf "%d / %d; %d", p, n - p - m, m }' "$work/$name.$size")
    fi
    echo "| $(grouped "$size") | ${label[$name]} | $(fixed "$(column "$name" "$size" 1)" 1) |" \
      "$(fixed "${corrected[$name.$size]}" 1) | $(fixed "${main_thread[$name.$size]}" 1) |" \
      "$(fixed "$(column "$name" "$size" 3)" 1) | $paced |"
  done
done
echo
echo "Ratios of the idle-corrected CPU per key:"
echo
echo "| characters | ours / FLTK | target | | ours / floor | ours / GTK | main threads: ours / FLTK |"
echo "| ---: | ---: | ---: | --- | ---: | ---: | ---: |"
for size in "${sizes[@]}"; do
  target=
  case $size in 0) target=1.0 ;; 10000) target=0.8 ;; esac
  r=$(ratio "${corrected[ours.$size]:-n/a}" "${corrected[fltk.$size]:-n/a}")
  if [ -n "$target" ]; then shown="≤ $target"; v=$(verdict "$r" "$target"); else shown=—; v=; fi
  echo "| $(grouped "$size") | $r | $shown | $v | $(ratio "${corrected[ours.$size]:-n/a}" "${corrected[floor.$size]:-n/a}") |" \
    "$(ratio "${corrected[ours.$size]:-n/a}" "${corrected[gtk.$size]:-n/a}") |" \
    "$(ratio "${main_thread[ours.$size]:-n/a}" "${main_thread[fltk.$size]:-n/a}") |"
done
