#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and benchmark, and only those
# that are missing (scripts/install-packages.sh). Non-interactive; uses sudo when not run as
# root.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  clang-format clang-tidy # scripts/lint.sh
  libsdl2-dev
  libx11-dev # the SDL backend's own X clipboard (also pulled in by libsdl2-dev)
  libcairo2-dev
  libpango1.0-dev libfontconfig-dev
  libgdk-pixbuf-2.0-dev
  nlohmann-json3-dev # form files: JSON read and written by a well-kept library, not a parser of our own
  fonts-wine fonts-wqy-microhei fonts-dejavu-core
  fonts-hanazono # ideographs beyond the Basic Multilingual Plane (𠮷 in names), which WenQuanYi lacks
  libgtest-dev libgmock-dev
  libbenchmark-dev
  xvfb xdotool xclip imagemagick x11-utils
  x11-xserver-utils # xmodmap: the e2e script binds the keys it types before typing
  libxfixes-dev # the e2e helper that reads the pointer shape (also pulled in by libsdl2-dev)
  libxtst-dev # the benchmarks' key-to-pixels probe sends keys through XTest, as xdotool does
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
