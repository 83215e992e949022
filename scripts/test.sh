#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the release build's tests, the README's
# install in a fresh build, built on as another program would (scripts/test-install.sh), the lint
# checks (scripts/lint.sh), the end-to-end tests against the real demo in a real X server, all
# tests again under AddressSanitizer + UndefinedBehaviorSanitizer, and all tests again under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh

step() { printf '\n==== %s\n' "$*"; }

step "release: build and test"
# The tests and benchmarks required: a missing package fails here instead of leaving them out.
cmake --preset release -DTESSALY_BUILD_TESTS=ON -DTESSALY_BUILD_BENCH=ON >/dev/null
cmake --build --preset release
ctest --preset release

step "install: the documented install from a fresh build, the example and the guide's examples on it"
bash scripts/test-install.sh

step "lint: clang-format and clang-tidy"
bash scripts/lint.sh build/release

step "end-to-end tests (Xvfb)"
bash tests/e2e/run.sh build/release

step "asan + ubsan: build and test"
cmake --preset asan -DTESSALY_BUILD_TESTS=ON >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan

step "tsan: build and test"
cmake --preset tsan -DTESSALY_BUILD_TESTS=ON >/dev/null
cmake --build --preset tsan
# The preset sets TSAN_OPTIONS, with the suppressions of tests/tsan.supp.
ctest --preset tsan

step "all tests passed"
