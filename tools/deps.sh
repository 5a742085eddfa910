#!/bin/sh
# Installs the Debian packages that building, running and testing need, when missing.
# fonts-liberation2 holds Liberation Sans, the interface font the build copies into the
# program's resources (the program never looks for fonts on the machine it runs on);
# dpkg-dev computes the Debian packages' dependencies and build flags, lintian checks the
# packages, tshark runs the protocol dissector, prometheus (with promtool) scrapes the exporter
# in its suite and checks the shipped alert rules,
# qttools5-dev-tools keeps the translation template current and compiles the translations.
# ZOQ_QT=6 installs Qt 6 instead. ZOQ_DEPS_EXTRA names more packages to install beside them
# (CI adds other fonts, to show that the look does not change with them).
set -e
case "${ZOQ_QT:-5}" in
5) QT_PKGS="qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5svg5-dev" ;;
6) QT_PKGS="qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev" ;;
*) echo "deps.sh: ZOQ_QT must be 5 or 6" >&2; exit 2 ;;
esac
PKGS="cmake ninja-build g++ pkg-config $QT_PKGS \
      libcurl4-openssl-dev xvfb xauth fonts-dejavu-core fonts-liberation2 iproute2 util-linux python3 \
      python3-pyftpdlib dpkg-dev lintian tshark prometheus ${ZOQ_DEPS_EXTRA:-}"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
# tshark's install asks whether ordinary users may capture: no (the tests capture as root of
# their own network namespace)
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
# Prometheus is installed for its binaries alone (the exporter suite runs a server of its own on
# loopback): left to itself its package enables and starts a server on port 9090 at every boot.
# A policy-rc.d that refuses every start covers the install, then the unit is disabled.
case " $missing " in *" prometheus "*)
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\n# tools/deps.sh: no service starts while it installs packages\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d > /dev/null
        $SUDO chmod 755 /usr/sbin/policy-rc.d
        trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
    fi ;;
esac
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
case " $missing " in *" prometheus "*)
    $SUDO deb-systemd-helper disable prometheus.service ;;
esac
