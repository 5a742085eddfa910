#!/bin/sh
# Configures and builds into build/ (or $ZOQ_BUILD_DIR), installing missing packages first.
# ZOQ_QT=6 builds on Qt 6 instead of Qt 5, into build-qt6/ unless ZOQ_BUILD_DIR says otherwise.
set -e
cd "$(dirname "$0")/.."
. tools/qt-version.sh
sh tools/deps.sh
# A compiler cache, when the machine has one, makes rebuilds of several checkouts cheap.
LAUNCHER=""
command -v ccache > /dev/null && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_QT_MAJOR="$ZOQ_QT" $LAUNCHER "$@" > /dev/null
cmake --build "$BUILD" -j "$(nproc)"
