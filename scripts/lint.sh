#!/usr/bin/env bash
# Checks the tree's C++ as CI does: clang-format must leave every file as it is, and clang-tidy
# (the checks of .clang-tidy) must find nothing in the platform, the library and the demo. Any
# finding fails the run, so a change that brings a new one fails CI.
#
# usage: scripts/lint.sh [build-dir]   (default build/release; it must hold
#                                      compile_commands.json, which every preset writes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no $build/compile_commands.json; configure the build first" >&2
  exit 2
fi
for tool in clang-format clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool is not installed (scripts/install-test-deps.sh installs it)" >&2
    exit 2
  fi
done

# The layers of ARCHITECTURE.md: the window system (platform/detail/ and the sources of its
# headers) and the backends know windows, not controls or forms; the library reaches the
# platform through its public headers only. A header "declares controls or forms" when it
# declares a class derived from TControl (found, not listed, so that a new one counts).
echo "lint: layers"
control_headers=$(git ls-files 'platform/*.h' | grep -E '^platform/[^/]+\.h$' |
  xargs grep -lE 'class T[A-Za-z]+ (final )?: public (TControl|TGraphicControl|TWinControl|TCustomForm|TForm)\b' |
  sed 's|^platform/||; s|\.h$||' | paste -sd'|')
window_system=$(git ls-files 'platform/detail/*' 'platform/backends/*';
  for header in $(git ls-files 'platform/detail/*.h'); do
    source="platform/$(basename "$header" .h).cpp"
    if [ -f "$source" ]; then echo "$source"; fi
  done)
layer_faults=$( (printf '%s\n' $window_system | sort -u |
  xargs grep -nE "#include \"platform/($control_headers)\.h\"" || true
  git ls-files 'library/*' | xargs grep -nE '#include "platform/detail/' || true) )
if [ -n "$layer_faults" ]; then
  echo "$layer_faults" >&2
  echo "lint: the window system or a backend includes controls or forms, or library/ includes detail/" >&2
  exit 1
fi

echo "lint: clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The tests and benchmarks are checked by the compiler's warnings only: gtest's and Google
# Benchmark's macros trip checks that are meant for production code.
echo "lint: clang-tidy"
git ls-files 'platform/*.cpp' 'library/*.cpp' 'demo/*.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null >"$build/clang-tidy.log" || status=$?
if [ "${status:-0}" -ne 0 ] || grep -q ': \(warning\|error\):' "$build/clang-tidy.log"; then
  grep -A3 ': \(warning\|error\):' "$build/clang-tidy.log" >&2 || cat "$build/clang-tidy.log" >&2
  echo "lint: clang-tidy found the above" >&2
  exit 1
fi
echo "lint: clean"
