#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it. Without a display the demo says so,
# paints its window offscreen and prints where it saved the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Project1
exec build/release/demo/Project1
