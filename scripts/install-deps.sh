#!/usr/bin/env bash
# Installs the Debian packages that building, installing and running the libraries, the demo and
# the gallery need, and only those that are missing (scripts/install-packages.sh). The tests,
# lint checks and benchmarks need more: scripts/install-test-deps.sh. Non-interactive; uses sudo
# when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev
  libx11-dev # the SDL backend's own X clipboard and key presses while the input method is off
  libcairo2-dev
  libpango1.0-dev libfontconfig-dev
  libgdk-pixbuf-2.0-dev
  libatk1.0-dev libatk-bridge2.0-dev libdbus-1-dev # screen readers: the controls' accessible objects, their bus bridge, the question whether one is wanted
  nlohmann-json3-dev # form files: JSON read and written by a well-kept library, not a parser of our own
  fonts-wine fonts-wqy-microhei fonts-dejavu-core # the forms' Tahoma and the demo's Chinese captions
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
