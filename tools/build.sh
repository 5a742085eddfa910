#!/bin/sh
# Configures and builds into build/ (or $ZOQ_BUILD_DIR), installing missing packages first.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
BUILD="${ZOQ_BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
cmake --build "$BUILD" -j "$(nproc)"
