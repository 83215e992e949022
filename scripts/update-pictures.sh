#!/usr/bin/env bash
# Paints the pictures of docs/ again, as the programs paint them on the offscreen window
# system: the gallery's buttons and edits, and the login dialog filled in. Builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target Gallery_test
TEST_OUTPUT_DIR=$PWD/docs build/release/tests/Gallery_test --gtest_brief=1
echo "update-pictures: docs/gallery.png, docs/gallery-edits.png and docs/demo.png written"
