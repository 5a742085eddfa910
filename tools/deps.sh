#!/bin/sh
# Installs the Debian packages that building, running and testing need, when missing.
# fonts-liberation2 gives "Helvetica" the metrics the window layouts were sized for.
set -e
PKGS="cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5svg5-dev libcurl4-openssl-dev \
      xvfb xauth fonts-dejavu-core fonts-liberation2 iproute2 util-linux python3 python3-pyftpdlib"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
