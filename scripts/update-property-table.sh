#!/usr/bin/env bash
# Prints docs/properties.md again from the form-file registry (tools/PropertyTable.cpp), after a
# class's published properties changed; the test PropertyTableIsCurrent fails until it is.
# Builds what it needs in the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target PropertyTable
build/release/tools/PropertyTable >docs/properties.md.new
mv docs/properties.md.new docs/properties.md
echo "update-property-table: docs/properties.md written"
