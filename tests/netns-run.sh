#!/bin/sh
# Runs a command inside a private network namespace whose only interface is loopback, so
# tests can bind ports 8887/9999 side by side and nothing they send leaves the machine.
# Refuses to run the command at all when such a namespace cannot be made.
set -e
if [ "$(id -u)" = 0 ]; then
    exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
    exec unshare -rn -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
