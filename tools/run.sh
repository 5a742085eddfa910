#!/bin/sh
# The run command: builds, then starts the hub emulator with its built-in hubs and the
# program beside it; the emulator stops when the program ends. Both run inside a private
# network namespace whose only interface is loopback, so the program's discovery broadcast
# never reaches a real network. Without a display the program runs under Xvfb, saves
# pictures of the main window and of each hub view, prints their paths and ends. The virtual
# screen says 96 DPI like an ordinary desktop: left to itself Xvfb says 100, which Qt 5 reads
# and Qt 6 does not, and the views would pick different font sizes on each.
# ZOQ_HUB_SET=file.json runs the emulator with that hub set instead of its built-in one
# (e.g. sim/examples/alarms.json). For real hubs, start build/zoq-hub-control on its own.
set -e
cd "$(dirname "$0")/.."
. tools/qt-version.sh

if [ "$1" = "--inside-namespace" ]; then
    # Second stage, already inside the namespace: emulator first, then the program.
    shift
    LOG="$(mktemp)"
    if [ -n "$ZOQ_HUB_SET" ]; then
        "$BUILD/sim/zoq-hub-sim" --config "$ZOQ_HUB_SET" 2>"$LOG" &
    else
        "$BUILD/sim/zoq-hub-sim" 2>"$LOG" &
    fi
    SIM=$!
    trap 'kill "$SIM" 2>/dev/null; wait "$SIM" 2>/dev/null; rm -f "$LOG"' EXIT
    trap 'exit 130' INT TERM
    tries=0
    until grep -q "zoq-hub-sim: ready" "$LOG"; do
        if ! kill -0 "$SIM" 2>/dev/null || [ "$tries" -ge 100 ]; then
            echo "run.sh: the hub emulator did not start:" >&2
            cat "$LOG" >&2
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    sed 's/^/  /' "$LOG" >&2
    set +e
    "$@"
    exit $?
fi

sh tools/build.sh
APP="$BUILD/zoq-hub-control"
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec "$PWD/tests/netns-run.sh" sh "$PWD/tools/run.sh" --inside-namespace "$APP" "$@"
fi
SHOTS="${ZOQ_SCREENSHOT_DIR:-$PWD/screenshots}"
mkdir -p "$SHOTS"
exec "$PWD/tests/netns-run.sh" env ZOQ_SCREENSHOT_DIR="$SHOTS" sh "$PWD/tools/run.sh" --inside-namespace \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$APP" "$@"
