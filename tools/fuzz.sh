#!/bin/sh
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UBSan into build-fuzz/
# (or $ZOQ_FUZZ_BUILD_DIR) and runs each for a fixed number of executions, one after the
# other: 10 million unless ZOQ_FUZZ_RUNS says otherwise. Arguments name the targets to run
# (default: all). New inputs land in build-fuzz/fuzz/found/<target>/; the seeds in
# fuzz/corpus/ are only read. A finding stops that target, is named in the table and kept as
# build-fuzz/fuzz/<target>-crash-*.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
if ! command -v clang++ > /dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a > /dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi
BUILD="${ZOQ_FUZZ_BUILD_DIR:-build-fuzz}"
RUNS="${ZOQ_FUZZ_RUNS:-10000000}"
TARGETS="discovery_reply status_reply config_reply timing_reply base_info_reply fw_data_reply reply_routing telnet_receive startup_ini base_status config_fields firmware_image setup_file hub_set"
[ $# -gt 0 ] && TARGETS="$*"
LAUNCHER=""
command -v ccache > /dev/null && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_FUZZ=ON \
    -DZOQ_BUILD_TESTS=OFF -DZOQ_BUILD_BENCH=OFF $LAUNCHER > /dev/null
cmake --build "$BUILD" --target $(for t in $TARGETS; do printf 'fuzz_%s ' "$t"; done)

status=0
printf '%-16s %12s %9s %10s  %s\n' target executions seconds "exec/s" result
for t in $TARGETS; do
    found="$BUILD/fuzz/found/$t"
    log="$BUILD/fuzz/$t.log"
    mkdir -p "$found"
    # Qt 5.15's QJsonDocument::fromJson leaks on a repeated object key by itself: no leak checks.
    leaks=""
    case "$t" in setup_file|hub_set) leaks="-detect_leaks=0" ;; esac
    if "$BUILD/fuzz/fuzz_$t" -runs="$RUNS" -seed=1 -max_len=4096 -print_final_stats=1 $leaks \
        -artifact_prefix="$BUILD/fuzz/$t-" "$found" "fuzz/corpus/$t" > "$log" 2>&1; then
        result="no finding"
    else
        result="FINDING, see $log"
        status=1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    printf '%-16s %12s %9s %10s  %s\n' "$t" "${execs:-?}" "${secs:-?}" "${rate:-?}" "$result"
done
exit $status
