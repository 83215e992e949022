#!/usr/bin/env bash
# Compares the demo with the floor (the same picture painted by SDL2 + Cairo + Pango alone) in a
# private Xvfb server, and prints a markdown table:
#   - time from exec to the first frame on screen, median of --runs runs, the two programs
#     interleaved so that both see the same machine load; measured from outside the process by
#     FirstFrameProbe, which watches the window's pixels;
#   - the CPU time (user + system, all threads, ended ones included) spent by then, as
#     FirstFrameProbe reads it from the program's CPU clock, median of those runs;
#   - peak resident memory (VmHWM) read as soon as the first frame is seen, median of those runs;
#   - CPU seconds (user + system, all threads) spent in --idle-seconds while the window is open
#     and idle, scaled to 10 s, median of --idle-runs runs;
#   - the time of one full repaint, from `--repaint-bench N`, which must paint and present the
#     whole window N times and print the median in microseconds as the last field of the last
#     line on standard output: the floor's own option, and for the demo DemoRepaint, which
#     repaints the demo's form through the platform's paint cycle (the demo takes no options).
# A program that does not exist yet is reported as n/a.
#
# usage: bench/startup.sh [--demo PATH] [--demo-repaint PATH] [--floor PATH] [--probe PATH]
#                         [--runs N] [--idle-runs N] [--idle-seconds S] [--repaints N]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo=$repo/build/release/demo/Project1
demo_repaint=$repo/build/release/bench/DemoRepaint
floor=$repo/build/release/bench/FloorDemo
probe=$repo/build/release/bench/FirstFrameProbe
runs=20
idle_runs=1
idle_seconds=10
repaints=1000

while [ $# -gt 0 ]; do
  case $1 in
    --demo) demo=$2; shift 2 ;;
    --demo-repaint) demo_repaint=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --idle-runs) idle_runs=$2; shift 2 ;;
    --idle-seconds) idle_seconds=$2; shift 2 ;;
    --repaints) repaints=$2; shift 2 ;;
    *) sed -n '16,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if [ ! -x "$probe" ]; then
  echo "startup.sh: no probe at $probe (build the FirstFrameProbe target)" >&2
  exit 1
fi

work=$(mktemp -d)
script=startup.sh
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$repo/bench/support/common.sh"
trap bench_cleanup EXIT
bench_start_xvfb

# CPU time of a whole process in nanoseconds. utime + stime of /proc/PID/stat count in clock
# ticks (10 ms), too coarse for an idle program, so the per-thread run times of schedstat are
# summed where the kernel provides them; threads that end while counting are left out.
cpu_ns() {
  if [ -r "/proc/$1/schedstat" ]; then
    cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
  else
    # Fields 14 and 15, counted after the command name, which may hold spaces.
    sed 's/^.*) //' "/proc/$1/stat" |
      awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($12 + $13) * 1e9 / hz }'
  fi
}

names=(demo floor)
declare -A path=([demo]=$demo [floor]=$floor)
declare -A repaint_path=([demo]=$demo_repaint [floor]=$floor)
declare -A present
for name in "${names[@]}"; do
  if [ -x "${path[$name]}" ]; then
    present[$name]=1
    : >"$work/$name.frame"
    : >"$work/$name.cpu"
    : >"$work/$name.hwm"
    : >"$work/$name.idle"
  else
    echo "startup.sh: $name: no program at ${path[$name]}, reported as n/a" >&2
  fi
done

for run in $(seq "$runs"); do
  for name in "${names[@]}"; do
    [ -n "${present[$name]:-}" ] || continue
    if bench_launch "$work/probe.err" "$probe" -- "${path[$name]}"; then
      awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status" >>"$work/$name.hwm"
      echo "$first_frame_us" >>"$work/$name.frame"
      echo "$first_frame_cpu_us" >>"$work/$name.cpu"
      bench_finish
    else
      echo "startup.sh: $name: run $run showed no first frame" >&2
    fi
  done
  echo "startup.sh: start-up run $run of $runs done" >&2
done

for run in $(seq "$idle_runs"); do
  for name in "${names[@]}"; do
    [ -n "${present[$name]:-}" ] || continue
    bench_launch "$work/probe.err" "$probe" -- "${path[$name]}" || continue
    # Let the window system's replies to the first frame settle before counting.
    sleep 1
    before=$(cpu_ns "$program_pid")
    sleep "$idle_seconds"
    after=$(cpu_ns "$program_pid")
    bench_finish
    awk -v ns=$((after - before)) -v s="$idle_seconds" \
      'BEGIN { printf "%.4f\n", ns / 1e9 * 10 / s }' >>"$work/$name.idle"
    echo "startup.sh: $name: idle run $run of $idle_runs done" >&2
  done
done

declare -A frame_ms cpu_ms hwm_mib idle_cpu repaint_us
for name in "${names[@]}"; do
  frame_ms[$name]=n/a cpu_ms[$name]=n/a hwm_mib[$name]=n/a idle_cpu[$name]=n/a repaint_us[$name]=n/a
  [ -n "${present[$name]:-}" ] || continue
  frame_ms[$name]=$(bench_median <"$work/$name.frame" | awk '$1 != "n/a" { $1 = sprintf("%.1f", $1 / 1000) } 1')
  cpu_ms[$name]=$(bench_median <"$work/$name.cpu" | awk '$1 != "n/a" { $1 = sprintf("%.1f", $1 / 1000) } 1')
  hwm_mib[$name]=$(bench_median <"$work/$name.hwm" | awk '$1 != "n/a" { $1 = sprintf("%.1f", $1 / 1024) } 1')
  idle_cpu[$name]=$(bench_median <"$work/$name.idle")
  if [ ! -x "${repaint_path[$name]}" ]; then
    echo "startup.sh: $name: no repaint program at ${repaint_path[$name]}, reported as n/a" >&2
  elif output=$("${repaint_path[$name]}" --repaint-bench "$repaints" 2>>"$work/$name.repaint.err"); then
    repaint_us[$name]=$(printf '%s\n' "$output" | tail -n 1 | awk '{ print $NF }')
  else
    echo "startup.sh: $name: ${repaint_path[$name]} --repaint-bench failed:" >&2
    tail -n 3 "$work/$name.repaint.err" >&2
  fi
done

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "n/a" || b == "n/a" || b + 0 == 0) print "n/a"; else printf "%.2f\n", a / b }'
}

frames_seen() { [ -n "${present[$1]:-}" ] && wc -l <"$work/$1.frame" || echo 0; }

echo
echo "| program | first frame (ms, median of $runs) | first-frame CPU (ms) | peak RSS after first frame (MiB) | idle CPU (s per 10 s) | full repaint (µs, median of $repaints) |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
for name in "${names[@]}"; do
  echo "| $name | ${frame_ms[$name]} | ${cpu_ms[$name]} | ${hwm_mib[$name]} | ${idle_cpu[$name]} | ${repaint_us[$name]} |"
done
echo "| demo/floor | $(ratio "${frame_ms[demo]}" "${frame_ms[floor]}") | $(ratio "${cpu_ms[demo]}" "${cpu_ms[floor]}") | $(ratio "${hwm_mib[demo]}" "${hwm_mib[floor]}") | $(ratio "${idle_cpu[demo]}" "${idle_cpu[floor]}") | $(ratio "${repaint_us[demo]}" "${repaint_us[floor]}") |"
echo
echo "Runs with a first frame: demo $(frames_seen demo) of $runs, floor $(frames_seen floor) of $runs." \
  "Idle CPU from $idle_runs run(s) of $idle_seconds s, all threads."
