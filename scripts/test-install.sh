#!/usr/bin/env bash
# Installs Tessaly as the README says, in a copy of this tree built afresh, and builds on the
# install as a program outside this tree would: the README's install commands run as written
# (so only the documented targets are built), then its commands for the test-support
# component (the guide's must be the same); the stopwatch of examples/ with find_package and again with pkg-config, each run
# without a display (it saves a picture of its window and exits 0); the examples of
# docs/guide.md, compiled and the whole programs among them run (the login program with its form
# class in a static library); a test program linked through pkg-config's tessaly-testing; a
# program linked through pkg-config's tessaly-accessibility, which must not start with libatk; a
# project whose form file is missing, which must fail to configure; and a machine that lacks a
# dependency, where find_package and pkg-config must fail at configure time naming it.
# Usage: scripts/test-install.sh
# KEEP_INSTALL_TEST=1 keeps the temporary folder (the copy, the install, the builds, the pictures).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap '[ -n "${KEEP_INSTALL_TEST:-}" ] || rm -rf "$work"' EXIT
# The documented commands install into "$HOME/.local"; here HOME is a folder of the test.
home=$work/home
prefix=$home/.local
warnings="-Wall -Wextra -Wpedantic -Werror"

fail() {
  echo "test-install: $*" >&2
  exit 1
}

# Prints the ```sh blocks of the Markdown file $1 in the section whose heading line is $2, up
# to the next heading of the same or a higher level; with a third argument "first" only the
# first block, with "rest" the others.
sh_blocks() {
  awk -v heading="$2" -v which="${3:-all}" '
    $0 == heading { inside = 1; level = index($0, " "); next }
    inside && /^#+ / && index($0, " ") <= level { inside = 0 }
    inside && /^```sh$/ { block = 1; count++; next }
    inside && block && /^```$/ { block = 0; next }
    inside && block && (which == "all" || (which == "first") == (count == 1)) { print }
  ' "$1"
}

# The README's install, and its install of the testing component; the guide says the same.
readme_install=$(sh_blocks README.md "## Use it in your program" first)
testing_install=$(sh_blocks README.md "## Use it in your program" rest)
[ -n "$readme_install" ] || fail "README.md has no install commands under \"Use it in your program\""
[ -n "$testing_install" ] || fail "README.md has no install commands for the testing component"
[ "$readme_install" = "$(sh_blocks docs/guide.md "## Installing the library" first)" ] ||
  fail "the install commands of README.md and docs/guide.md differ"
[ "$testing_install" = "$(sh_blocks docs/guide.md "### The test-support library: a clock the test moves")" ] ||
  fail "the testing component's install commands of README.md and docs/guide.md differ"

# A copy of the tree without its builds, so that the commands start from nothing.
src=$work/src
mkdir -p "$src" "$home"
tar -C . --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . | tar -C "$src" -xf -

# Runs documented commands in the copy as a reader would type them.
run_documented() {
  local what=$1 commands=$2
  echo "test-install: $what:"
  sed 's/^/    /' <<<"$commands"
  (cd "$src" && HOME=$home bash -euo pipefail -c "$commands") >"$work/$what.log" 2>&1 ||
    { cat "$work/$what.log"; fail "$what failed"; }
}
start=$SECONDS
run_documented readme-install "$readme_install"
echo "test-install: the README's install took $((SECONDS - start)) s"
for file in lib/libtessaly.a lib/libtessaly-platform.a lib/cmake/Tessaly/TessalyConfig.cmake \
  lib/pkgconfig/tessaly.pc lib/pkgconfig/tessaly-accessibility.pc; do
  [ -f "$prefix/$file" ] || fail "the README's install left no $file in $prefix"
done
[ -z "$(find "$prefix" -name '*testing*')" ] || fail "the plain install installed the testing component"
run_documented testing-install "$testing_install"

# The public headers are there; nothing private is.
for header in platform/Forms.h platform/backends/headless/Headless.h library/KySkinEngine.h \
  library/KySkinButtons.h library/KySkinEdit.h library/KyEdit.h library/KyTimer.h \
  platform/testing/FormInspection.h platform/testing/MultimediaTimerFake.h; do
  [ -f "$prefix/include/tessaly/$header" ] || fail "$header is not installed"
done
# The test-support library's timer fake is public, for programs' own tests.
private=$(cd "$prefix" && find . -path '*/detail*' -o -path '*/backends/sdl*' \
  -o -name 'MultimediaTimerSystem.h' -o -name '*.cpp')
[ -z "$private" ] || fail "private files installed: $private"

# Builds the stopwatch in $1 with the extra configure arguments after it, runs it offscreen and
# checks the picture it saves: the form's size, and the green and red of its buttons' glyphs.
# gdk-pixbuf is not among the libraries it starts with: the platform opens it for a picture.
check_stopwatch() {
  local name=$1 dir=$work/$1
  shift
  cmake -S examples -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$warnings" "$@" >"$dir.log" || { cat "$dir.log"; fail "configure $dir"; }
  cmake --build "$dir" >>"$dir.log" || { cat "$dir.log"; fail "build $dir"; }
  ! readelf -d "$dir/Stopwatch" | grep -q 'NEEDED.*libgdk_pixbuf' ||
    fail "the stopwatch ($dir) loads gdk-pixbuf as it starts"
  mkdir "$dir/tmp"
  local output
  output=$(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$dir/tmp" timeout 60 ./Stopwatch 2>&1) ||
    { echo "$output"; fail "the stopwatch ($dir) did not exit 0"; }
  local picture=$dir/tmp/Stopwatch-window.png
  [ -f "$picture" ] || { echo "$output"; fail "no picture at $picture"; }
  [ "$(identify -format %wx%h "$picture")" = 260x140 ] || fail "$picture is not 260 x 140"
  local colours
  colours=$(convert "$picture" -format %c histogram:info:-)
  grep -qi '#1E963C' <<<"$colours" || fail "$picture shows no green play glyph"
  grep -qi '#BE2828' <<<"$colours" || fail "$picture shows no red stop glyph"
  echo "stopwatch ($name): built, ran offscreen, saved $(basename "$picture")"
}
check_stopwatch stopwatch-cmake
check_stopwatch stopwatch-pkg-config -DSTOPWATCH_USE_PKG_CONFIG=ON

# The guide's examples.
guide=$work/guide
cmake -S docs/examples -B "$guide" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >"$guide.log" || { cat "$guide.log"; fail "configure the guide"; }
cmake --build "$guide" >>"$guide.log" || { cat "$guide.log"; fail "build the guide's examples"; }
ctest --test-dir "$guide" --output-on-failure

# A test program linked through pkg-config alone: tessaly-testing brings tessaly with it.
pc_test=$work/pkg-config-testing
mkdir "$pc_test"
cat >"$pc_test/main.cpp" <<'CPP'
#include "library/KyTimer.h"
#include "platform/MultimediaTimer.h"
#include "platform/testing/MultimediaTimerFake.h"

int main() {
  TFakeMultimediaTimer Clock(7);
  TMultimediaTimer* const Previous = SetMultimediaTimer(&Clock);
  const bool Moved = timeGetTime() == 7;
  SetMultimediaTimer(Previous);
  return Moved ? 0 : 1;
}
CPP
# shellcheck disable=SC2046,SC2086 # pkg-config's flags are words
g++ -std=c++20 $warnings "$pc_test/main.cpp" -o "$pc_test/main" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs tessaly-testing) ||
  fail "a program linked with pkg-config's tessaly-testing did not build"
"$pc_test/main" || fail "the program linked with tessaly-testing did not read the fake clock"
echo "pkg-config tessaly-testing: a test program built and ran on the fake clock"

# A program linked through pkg-config's tessaly-accessibility: it turns accessibility on (the
# tree for the program itself, no bus) and off again, and has no libatk among the libraries it
# starts with: libatk is opened only when accessibility is turned on.
pc_a11y=$work/pkg-config-accessibility
mkdir "$pc_a11y"
cat >"$pc_a11y/main.cpp" <<'CPP'
#include "library/accessibility/KyAccessibility.h"
#include "platform/Forms.h"

int main() {
  Application->Initialize();
  KyAccessibilityEnable(TKyAccessibilityBridge::None);
  const bool On = KyAccessibilityEnabled() && KyAccessibilityRoot() != nullptr;
  KyAccessibilityFinalization();
  return On && !KyAccessibilityEnabled() ? 0 : 1;
}
CPP
# shellcheck disable=SC2046,SC2086 # pkg-config's flags are words
g++ -std=c++20 $warnings "$pc_a11y/main.cpp" -o "$pc_a11y/main" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs tessaly-accessibility) ||
  fail "a program linked with pkg-config's tessaly-accessibility did not build"
! readelf -d "$pc_a11y/main" | grep -q 'NEEDED.*libatk' ||
  fail "the program linked with tessaly-accessibility loads libatk as it starts"
(cd "$pc_a11y" && env -u DISPLAY -u WAYLAND_DISPLAY TESSALY_ACCESSIBILITY=0 ./main) ||
  fail "the program linked with tessaly-accessibility did not turn accessibility on and off"
echo "pkg-config tessaly-accessibility: a program built, turned accessibility on and off, without libatk linked"

# A form file that is not there stops the configuration, naming it.
missing_form=$work/missing-form
mkdir "$missing_form"
cat >"$missing_form/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(MissingForm LANGUAGES CXX)
find_package(Tessaly CONFIG REQUIRED)
add_executable(missing main.cpp)
tessaly_add_form_file(missing NoSuchForm.json NoSuchFormFile)
CMAKE
if cmake -S "$missing_form" -B "$missing_form/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$missing_form.log" 2>&1; then
  fail "a project whose form file is missing configured"
fi
grep -q "NoSuchForm.json" "$missing_form.log" ||
  { cat "$missing_form.log"; fail "the missing form file is not named"; }
echo "missing form file: configure failed, naming NoSuchForm.json"

# A machine without one dependency's development files: pkg-config sees every module of this
# one except that. Static libraries need all of them, SDL2 among them; shared ones keep SDL2 and
# Xlib to themselves, so there Cairo is the one left out. Both ways of finding Tessaly
# must stop at configure time and name the missing module.
if [ -n "$(find "$prefix" -name libtessaly.a)" ]; then missing=sdl2; else missing=cairo; fi
hidden=$work/pkg-config-without-$missing
mkdir "$hidden"
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] && [ "$(basename "$pc")" != "$missing.pc" ] && [ ! -e "$hidden/$(basename "$pc")" ] &&
      ln -s "$pc" "$hidden/"
  done
done
[ ! -e "$hidden/$missing.pc" ] && PKG_CONFIG_LIBDIR=$hidden pkg-config --exists fontconfig ||
  fail "could not hide $missing from pkg-config"
expect_missing() {
  local name=$1 dir=$work/$1
  shift
  if PKG_CONFIG_LIBDIR=$hidden cmake -S examples -B "$dir" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$dir.log" 2>&1; then
    fail "configuring $name without $missing succeeded"
  fi
  grep -q "$missing" "$dir.log" || { cat "$dir.log"; fail "configuring $name without $missing did not name it"; }
  echo "without $missing ($name): configure failed, saying$(grep -m1 -o "[^:]*$missing[^.]*" "$dir.log")"
}
expect_missing missing-cmake
expect_missing missing-pkg-config -DSTOPWATCH_USE_PKG_CONFIG=ON

echo "install: all checks passed"
