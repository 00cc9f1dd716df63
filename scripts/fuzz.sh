#!/bin/sh
# Builds the engine's fuzz targets with clang and runs each for SECONDS
# (default 60). Corpora and crash files stay in build-fuzz/fuzz-*/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
secs=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_dbf fuzz_ntx"}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBP_FUZZ=ON -DBP_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target $targets -j"$(nproc)"
status=0
for t in $targets; do
    corpus=build-fuzz/fuzz-corpus/$t
    crashes=build-fuzz/fuzz-crashes/$t
    mkdir -p "$corpus" "$crashes"
    echo "== $t for ${secs}s =="
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/fuzz/xbase/$t" -max_total_time="$secs" -max_len=65536 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$crashes/" "$corpus"; then
        echo "$t found a problem; see $crashes"
        status=1
    fi
done
exit $status
