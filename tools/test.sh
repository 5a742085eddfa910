#!/bin/sh
# The test command: builds everything, then runs every suite with CTest.
set -e
cd "$(dirname "$0")/.."
sh tools/build.sh
. tools/qt-version.sh
# Most suites spend their time waiting on the emulated hubs' timers, not computing: two suites
# per core keep the cores busy.
exec ctest --test-dir "$BUILD" --output-on-failure -j "$(( $(nproc) * 2 ))"
