#!/usr/bin/env bash
# A longer random-input campaign under AddressSanitizer + UndefinedBehaviorSanitizer:
#   scripts/fuzz.sh <sequences> [first seed]
# runs that many sequences of tests/demo/RandomInput_test.cpp, seeds counting up from the first
# (default 1000). A failing sequence prints its seed and event, and stops the campaign; replay it
# alone with TESSALY_FUZZ_SEED=<seed> build/asan/tests/RandomInput_test (add
# TESSALY_FUZZ_VERBOSE=1 to list every event).
set -euo pipefail
cd "$(dirname "$0")/.."
Sequences=${1:?usage: scripts/fuzz.sh <sequences> [first seed]}
First=${2:-1000}
cmake --preset asan >/dev/null
cmake --build --preset asan --target RandomInput_test
TESSALY_FUZZ_SEQUENCES=$Sequences TESSALY_FUZZ_FIRST=$First \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/asan/tests/RandomInput_test --gtest_filter='Chunk/RandomInput.*/0'
