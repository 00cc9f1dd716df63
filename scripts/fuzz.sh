#!/bin/sh
# Builds the fuzz targets with clang and runs each for SECONDS (default 60):
# every fuzz executable the fuzz/ folders define, unless some are named. A
# target NAME starts from fuzz/*/STEM_seeds/ and uses fuzz/*/STEM.dict when
# they exist (STEM is NAME without "_fuzz"). Corpora and crash files stay in
# build-fuzz/fuzz-*/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
secs=${1:-60}
[ $# -gt 0 ] && shift
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBP_FUZZ=ON -DBP_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every executable linked under fuzz/, as the build files list them.
paths=$(ninja -C build-fuzz -t targets all |
    sed -n 's#^\(fuzz/[^:]*\): CXX_EXECUTABLE_LINKER.*#\1#p')
if [ $# -gt 0 ]; then
    wanted=""
    for t in "$@"; do
        p=$(printf '%s\n' $paths | grep "/$t\$" || true)
        [ -n "$p" ] || { echo "no fuzz target named $t"; exit 2; }
        wanted="$wanted $p"
    done
    paths=$wanted
fi
names=$(for p in $paths; do basename "$p"; done)
# shellcheck disable=SC2086
cmake --build build-fuzz --target $names -j"$(nproc)"
status=0
for p in $paths; do
    t=$(basename "$p")
    stem=${t%_fuzz}
    src=$(dirname "$p")
    corpus=build-fuzz/fuzz-corpus/$t
    crashes=build-fuzz/fuzz-crashes/$t
    mkdir -p "$corpus" "$crashes"
    seeds=""
    [ -d "$src/${stem}_seeds" ] && seeds="$src/${stem}_seeds"
    dict=""
    [ -f "$src/$stem.dict" ] && dict="-dict=$src/$stem.dict"
    echo "== $t for ${secs}s =="
    # shellcheck disable=SC2086
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/$p" -max_total_time="$secs" -max_len=65536 -timeout=10 $dict \
        -rss_limit_mb=2048 -artifact_prefix="$crashes/" "$corpus" $seeds; then
        echo "$t found a problem; see $crashes"
        status=1
    fi
done
exit $status
