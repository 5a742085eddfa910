#!/bin/sh
# The run command: builds and starts the program. Without a display it runs under Xvfb,
# saves a picture of the main window, prints its path and ends.
set -e
cd "$(dirname "$0")/.."
sh tools/build.sh
BUILD="${ZOQ_BUILD_DIR:-build}"
APP="$BUILD/zoq-hub-control"
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec "$APP" "$@"
fi
SHOTS="${ZOQ_SCREENSHOT_DIR:-$PWD/screenshots}"
mkdir -p "$SHOTS"
# Headless: discovery stays on loopback inside a private network namespace.
exec "$PWD/tests/netns-run.sh" env ZOQ_SCREENSHOT_DIR="$SHOTS" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$APP" "$@"
