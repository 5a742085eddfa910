#!/bin/sh
# Configures and builds into build/ (or $ZOQ_BUILD_DIR), installing missing packages first.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
BUILD="${ZOQ_BUILD_DIR:-build}"
# A compiler cache, when the machine has one, makes rebuilds of several checkouts cheap.
LAUNCHER=""
command -v ccache > /dev/null && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $LAUNCHER "$@" > /dev/null
cmake --build "$BUILD" -j "$(nproc)"
