#!/usr/bin/env bash
# Prints the timer service's tables: one pass over many timers (none, the last or all due) against
# a bare loop, and the tick, wake-up, CPU and rate measures against their floors, in interleaved
# rounds.
# Usage: bench/timer_tables.sh [build directory]   (default: build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/release}"
cmake --build "$build" --target timer_pass timer_latency -j2 >/dev/null

echo "## One pass over N timer objects, none, the last or all due"
echo "## (CPU time, mean of 10 interleaved repetitions)"
"$build/bench/timer_pass" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true | sed -n '/^| timers/,$p'

echo
echo "## Tick, wake-up, CPU and rates (10 interleaved one-second rounds per measure)"
"$build/bench/timer_latency" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true | sed -n '/^| measure/,$p'
