#!/bin/sh
# The test command: builds everything, then runs every suite with CTest.
set -e
cd "$(dirname "$0")/.."
sh tools/build.sh
. tools/qt-version.sh
exec ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
