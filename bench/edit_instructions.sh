#!/usr/bin/env bash
# Instructions per operation of the skin edit, counted by callgrind (bench/edit_instructions.cpp
# says what each operation is): a keystroke at the end of 0 and of 10,000 characters, one caret
# blink, one full repaint of a focused 10,000-character edit (which copies the edit's kept
# picture of its text) and one full redraw (every visible character drawn, after a change of
# the text colour). Counts do not depend on the machine's load. Prints a markdown table and the
# ratio the blink is held to: one blink at most 0.25 x one full redraw (before the edit kept a
# picture, every full repaint was a full redraw).
#
# valgrind is installed by this script alone (a Debian package) when missing.
#
# usage: bench/edit_instructions.sh [--build DIR] [--reps N]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build/release
reps=50
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    *) sed -n '12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if ! command -v valgrind >/dev/null; then
  sudo_cmd=; [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get install -y --no-install-recommends valgrind >/dev/null
fi
cmake --build "$build" --target edit_instructions -j2 >/dev/null
program=$build/bench/edit_instructions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions per call of the counted function of one operation.
count() {
  local what=$1 length=$2 function=$3 out=$work/$1-$2.out
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect="$function" "$program" "$what" "$length" "$reps" >/dev/null 2>&1
  awk -v reps="$reps" '/^summary:/ { printf "%.0f", $2 / reps }' "$out"
}

key_empty=$(count keystroke 0 '*CountedKeystroke*')
key_long=$(count keystroke 10000 '*CountedKeystroke*')
blink=$(count blink 10000 '*CountedBlink*')
repaint=$(count repaint 10000 '*CountedRepaint*')
redraw=$(count redraw 10000 '*CountedRedraw*')

printf '| operation (offscreen, %s repetitions) | instructions |\n|---|---:|\n' "$reps"
printf '| keystroke, empty box | %s |\n' "$key_empty"
printf '| keystroke, 10,000 characters | %s |\n' "$key_long"
printf '| blink, 10,000 characters | %s |\n' "$blink"
printf '| full repaint, 10,000 characters | %s |\n' "$repaint"
printf '| full redraw, 10,000 characters | %s |\n' "$redraw"
awk -v b="$blink" -v r="$redraw" 'BEGIN {
  ratio = b / r
  printf "\n| ratio | value | target |\n|---|---:|---|\n"
  printf "| blink / full redraw | %.3f | %s 0.25 |\n", ratio, ratio <= 0.25 ? "meets <=" : "misses <="
}'
