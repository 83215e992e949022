#!/usr/bin/env bash
# Prints the skin edit's table: keystrokes at the end of 100, 10,000 and 100,000 characters,
# one blink and one full repaint of a focused 10,000-character edit, and the keystroke without
# the width cache and the clipping; medians of 9 interleaved repetitions, with the ratios.
# Usage: bench/edit_tables.sh [build directory]   (default: build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/release}"
cmake --build "$build" --target edit_bench -j2 >/dev/null
"$build/bench/edit_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true | sed -n '/^| measure/,$p'
