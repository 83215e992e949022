#!/usr/bin/env bash
# How often the demo asks the X server for events while a user types: the recvmsg, poll and
# ppoll calls of the demo (all its threads), counted by strace over N keys typed by xdotool into
# the user-name box of the demo in a private Xvfb, and over an idle stretch of the same length
# (the caret's blink, the timer service), each program in turn. Prints the calls per key with the
# idle stretch's calls taken off, and the raw counts. Programs given after the options are
# measured one after the other in the same server (for instance the program before and after a
# change); by default the demo of the release build.
#
# usage: bench/loop_syscalls.sh [--keys N] [PROGRAM...]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keys=200
while [ $# -gt 0 ]; do
  case $1 in
    --keys) keys=$2; shift 2 ;;
    --) shift; break ;;
    -*) sed -n '10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    *) break ;;
  esac
done
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$repo/build/release/demo/Project1")

for tool in Xvfb xdotool strace; do
  command -v "$tool" >/dev/null || { echo "loop_syscalls.sh: $tool is missing" >&2; exit 2; }
done

export LC_ALL=C.UTF-8
readonly wait_seconds=30
work=$(mktemp -d)
started=()
# shellcheck source=tests/e2e/programs.sh
source "$repo/tests/e2e/programs.sh"
trap end_programs EXIT

unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
started+=("$!")
display_written() { [ -s "$work/display" ]; }
wait_for display_written || { echo "loop_syscalls.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# Counts the calls of process $1 for $2 seconds while the command after it runs; prints
# "recvmsg poll ppoll".
count_calls() {
  local pid=$1 seconds=$2
  shift 2
  strace -f -c -q -e trace=recvmsg,poll,ppoll -p "$pid" -o "$work/strace" &
  local tracer=$!
  sleep 0.5  # strace attaches to every thread
  "$@"
  sleep "$seconds"
  kill -INT "$tracer"
  wait "$tracer" 2>/dev/null || true
  local name
  for name in recvmsg poll ppoll; do
    awk -v n="$name" '$NF == n { c = $4 } END { print c + 0 }' "$work/strace"
  done | paste -sd' '
}

printf '| program | keys | recvmsg per key | poll per key | ppoll per key | typing: recvmsg poll ppoll | idle: recvmsg poll ppoll |\n'
printf '|---|---:|---:|---:|---:|---|---|\n'
for program in "${programs[@]}"; do
  start demo "$program"
  pid=$last_pid
  window=
  find_window() {
    window=$(xdotool search --name '^Tessaly Demo$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null
  }
  wait_for find_window && [ -n "$window" ] || { echo "loop_syscalls.sh: no window" >&2; exit 1; }
  xdotool mousemove --window "$window" 140 21 click 1
  sleep 1
  # One key every 10 ms; the typing takes keys / 100 seconds, the idle stretch as long.
  stretch=$(awk -v k="$keys" 'BEGIN { printf "%.2f", k / 100 + 1 }')
  typing=$(count_calls "$pid" 1 xdotool type --delay 10 "$(head -c "$keys" /dev/zero | tr '\0' a)")
  idle=$(count_calls "$pid" "$stretch" true)
  read -r tr tp tpp <<<"$typing"
  read -r ir ip ipp <<<"$idle"
  per() { awk -v t="$1" -v i="$2" -v k="$keys" 'BEGIN { printf "%.1f", (t - i) / k }'; }
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$program" "$keys" "$(per "$tr" "$ir")" \
    "$(per "$tp" "$ip")" "$(per "$tpp" "$ipp")" "$typing" "$idle"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
