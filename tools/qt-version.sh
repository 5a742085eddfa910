# Sourced by the build, test and run commands: ZOQ_QT picks the Qt major version (5 unless
# set) and BUILD the build folder, build/ for Qt 5 and build-qt6/ for Qt 6 unless
# ZOQ_BUILD_DIR names another.
ZOQ_QT="${ZOQ_QT:-5}"
case "$ZOQ_QT" in
5) BUILD="${ZOQ_BUILD_DIR:-build}" ;;
6) BUILD="${ZOQ_BUILD_DIR:-build-qt6}" ;;
*) echo "ZOQ_QT must be 5 or 6, not $ZOQ_QT" >&2; exit 2 ;;
esac
export ZOQ_QT ZOQ_BUILD_DIR="$BUILD"
