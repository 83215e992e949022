#!/usr/bin/env bash
# The skin edit box against the single-line inputs of two peer toolkits, FLTK 1.3 (Fl_Input)
# and GTK 3 (GtkEntry): one keystroke at the end of 100, 10,000 and 100,000 characters, each
# toolkit in a real window of a private Xvfb server, all in the same run; and, for the edit, one
# caret blink and one full repaint at 10,000 characters. Prints a markdown table with the
# ratios the edit is held to:
#   - at 10,000 characters, our keystroke at most 0.5 x FLTK's and at most 0.05 x GTK's;
#   - at 100,000 characters, our keystroke at most 2 x ours at 10,000;
#   - one blink at most 0.1 x one full repaint.
#
# What one keystroke includes is written at the top of bench/support/KeystrokeBench.h and of
# each program: the toolkit's translated key press and release handed to its own entry point,
# the insertion, the repaint, and the X server's confirmation that it has drawn the frame.
# Each program prints the median of --reps keystrokes; the table holds the median of --runs
# such runs, the programs interleaved so that all see the same machine load.
#
# The peers are installed (Debian packages, only what is missing) and built (g++ and
# pkg-config, into build/peers) by this script alone: they are never dependencies of the
# library, its tests or CI. Ours is bench/EditKeystroke from the project's build.
#
# The column "ours, no cache or clipping" is the edit measuring every character and drawing
# every cell on each paint (EditKeystroke --reference): a keystroke then costs a time in
# proportion to the text, so it runs with a tenth of the repetitions (at least 5), and not at
# 100,000 characters, where one such keystroke takes seconds.
#
# usage: bench/edit_peers.sh [--ours PATH] [--runs N] [--reps N] [--no-reference]
#                            [--build-peers-only]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ours=$repo/build/release/bench/EditKeystroke
peers_dir=$repo/build/peers
runs=5
reps=100
reference=1
build_only=

while [ $# -gt 0 ]; do
  case $1 in
    --ours) ours=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --no-reference) reference=; shift ;;
    --build-peers-only) build_only=1; shift ;;
    *) sed -n '26,27p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

# ---- The peers' packages, only those that are missing.
packages=(g++ pkg-config libfltk1.3-dev libgtk-3-dev xvfb)
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

# ---- The peers, rebuilt when a source is newer than the program.
mkdir -p "$peers_dir"
common=$repo/bench/support/KeystrokeBench.h
flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I"$repo")
build_peer() {  # name, then the compiler and linker flags of its toolkit
  local name=$1 source=$repo/bench/peers/$1.cpp program=$peers_dir/$1
  shift
  if [ ! -x "$program" ] || [ "$source" -nt "$program" ] || [ "$common" -nt "$program" ]; then
    echo "edit_peers.sh: building $program" >&2
    g++ "${flags[@]}" "$source" -o "$program" "$@"
  fi
}
# shellcheck disable=SC2046  # the toolkits' flags are words
build_peer fltk_input $(fltk-config --cxxflags) $(fltk-config --ldflags)
# shellcheck disable=SC2046
build_peer gtk_entry $(pkg-config --cflags --libs gtk+-3.0)
[ -z "$build_only" ] || exit 0

if [ ! -x "$ours" ]; then
  echo "edit_peers.sh: no program at $ours (build the EditKeystroke target); ours is n/a" >&2
fi

# ---- A private X server on a display nobody uses.
work=$(mktemp -d)
script=edit_peers.sh
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$repo/bench/support/common.sh"
bench_start_x11_session

sizes=(100 10000 100000)
# name: the command before "N REPS"
declare -A command=(
  [ours]="$ours --keystroke-bench"
  [reference]="$ours --keystroke-bench"
  [fltk]="$peers_dir/fltk_input"
  [gtk]="$peers_dir/gtk_entry"
)
names=(ours fltk gtk)
[ -n "$reference" ] && names=(ours reference fltk gtk)

grouped() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
reference_reps=$((reps / 10 > 5 ? reps / 10 : 5))
reference_limit=10000

# Runs one program; appends its median to $work/NAME.SIZE, or notes why there is none. SDL
# turns SIGTERM into a quit event that a measuring program never reads, so a hung program is
# killed outright.
measure() {  # name, size, then the command line
  local name=$1 size=$2 status=0 output
  shift 2
  output=$(timeout -s KILL 900 "$@" 2>>"$work/$name.$size.err") || status=$?
  if [ $status -eq 0 ]; then
    printf '%s\n' "$output" | awk '/_median_us / { print $2 }' | tail -n 1 >>"$work/$name.$size"
  elif [ $status -eq 3 ]; then
    # The peer cannot hold the text (GtkEntry: 65,535 bytes at most).
    tail -n 1 "$work/$name.$size.err" >"$work/$name.$size.why"
  else
    echo "edit_peers.sh: $name at $size characters failed ($status):" >&2
    tail -n 3 "$work/$name.$size.err" >&2
  fi
}

for run in $(seq "$runs"); do
  for size in "${sizes[@]}"; do
    for name in "${names[@]}"; do
      case $name in ours | reference) [ -x "$ours" ] || continue ;; esac
      [ -e "$work/$name.$size.why" ] && continue
      if [ "$name" = reference ]; then
        [ "$size" -le $reference_limit ] || continue
        # shellcheck disable=SC2086  # the command is words
        measure "$name" "$size" ${command[$name]} "$size" "$reference_reps" --reference
      else
        # shellcheck disable=SC2086
        measure "$name" "$size" ${command[$name]} "$size" "$reps"
      fi
    done
  done
  if [ -x "$ours" ]; then
    measure blink 10000 "$ours" --blink-bench 10000 "$reps"
    measure repaint 10000 "$ours" --repaint-bench 10000 "$reps"
  fi
  echo "edit_peers.sh: run $run of $runs done" >&2
done

figure() {  # name, size: the median of the runs, in microseconds, or n/a
  if [ -s "$work/$1.$2" ]; then bench_median <"$work/$1.$2"; else echo n/a; fi
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "n/a" || b == "n/a" || b + 0 == 0) print "n/a"; else printf "%.3f\n", a / b }'
}
verdict() {  # ratio, target: the ratio with a mark saying whether it meets the target
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (r == "n/a") print "n/a"; else if (r + 0 <= t + 0) print r " (met)"; else print r " (missed)" }'
}
us() { awk -v v="$1" 'BEGIN { if (v == "n/a") print v; else printf "%.1f\n", v }'; }

echo
echo "One keystroke at the end of the text (µs; median of $runs runs, each the median of $reps keystrokes;"
echo "$reference_reps for ours without cache or clipping, not run above $(grouped $reference_limit) characters):"
echo
header="| characters | ours"
rule="| ---: | ---:"
[ -n "$reference" ] && { header+=" | ours, no cache or clipping"; rule+=" | ---:"; }
header+=" | FLTK Fl_Input | GTK GtkEntry | ours / FLTK (≤ 0.5 at 10,000) | ours / GTK (≤ 0.05 at 10,000) |"
rule+=" | ---: | ---: | ---: | ---: |"
echo "$header"
echo "$rule"
for size in "${sizes[@]}"; do
  o=$(figure ours "$size") f=$(figure fltk "$size") g=$(figure gtk "$size")
  of=$(ratio "$o" "$f") og=$(ratio "$o" "$g")
  if [ "$size" = 10000 ]; then of=$(verdict "$of" 0.5) og=$(verdict "$og" 0.05); fi
  row="| $(grouped "$size") | $(us "$o")"
  [ -n "$reference" ] && row+=" | $(us "$(figure reference "$size")")"
  row+=" | $(us "$f") | $(us "$g") | $of | $og |"
  echo "$row"
done
echo
scale=$(ratio "$(figure ours 100000)" "$(figure ours 10000)")
blink_ratio=$(ratio "$(figure blink 10000)" "$(figure repaint 10000)")
echo "| ratio | value | target |"
echo "| --- | ---: | ---: |"
echo "| ours at 100,000 / ours at 10,000 | $(verdict "$scale" 2) | ≤ 2 |"
echo "| one blink / one full repaint, 10,000 characters ($(us "$(figure blink 10000)") µs / $(us "$(figure repaint 10000)") µs) | $(verdict "$blink_ratio" 0.1) | ≤ 0.1 |"
for name in "${names[@]}"; do
  for size in "${sizes[@]}"; do
    if [ -e "$work/$name.$size.why" ]; then
      echo
      echo "$name at $(grouped "$size") characters: n/a: $(cat "$work/$name.$size.why")"
    fi
  done
done
