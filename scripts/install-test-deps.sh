#!/usr/bin/env bash
# Installs the Debian packages that building and running the tests, the lint checks and the
# benchmarks need besides those of scripts/install-deps.sh (which it runs first), and only those
# that are missing. Non-interactive; uses sudo when not run as root.
set -euo pipefail
here=$(dirname "$0")

bash "$here/install-deps.sh"

packages=(
  clang-format clang-tidy # scripts/lint.sh
  fonts-hanazono # ideographs beyond the Basic Multilingual Plane (𠮷 in names), which WenQuanYi lacks
  libgtest-dev libgmock-dev
  libbenchmark-dev
  xvfb xdotool xclip imagemagick x11-utils
  x11-xserver-utils # xmodmap: the e2e script binds the keys it types before typing
  libxfixes-dev # the e2e helper that reads the pointer shape (also pulled in by libsdl2-dev)
  python3-pyatspi at-spi2-core dbus-x11 # the e2e screen-reader client, the accessibility bus and its session bus
  dbus-daemon # the private bus of the test of the thread that asks whether accessibility is wanted
  libxtst-dev # the benchmarks' key-to-pixels probe sends keys through XTest, as xdotool does
)

bash "$here/install-packages.sh" "${packages[@]}"
