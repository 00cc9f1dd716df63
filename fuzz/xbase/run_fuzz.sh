#!/bin/sh
# Builds and runs one fuzz target of this folder with clang and libFuzzer.
#   fuzz/xbase/run_fuzz.sh NAME [SECONDS]      e.g.  fuzz/xbase/run_fuzz.sh expr_fuzz 600
# Seeds come from NAME without "_fuzz" + "_seeds/", a dictionary from
# NAME without "_fuzz" + ".dict", when they exist. Findings land in the
# build directory as crash-* files; the corpus grows in build-fuzz/NAME_corpus.
set -eu
name=${1:?usage: run_fuzz.sh NAME [SECONDS]}
seconds=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BP_FUZZ_BUILD:-$root/build-fuzz}
stem=${name%_fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBP_FUZZ=ON -DBP_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target "$name" -j2

corpus="$build/${name}_corpus"
mkdir -p "$corpus"
set -- "$corpus"
[ -d "$here/${stem}_seeds" ] && set -- "$@" "$here/${stem}_seeds"
dict=""
[ -f "$here/${stem}.dict" ] && dict="-dict=$here/${stem}.dict"
cd "$build"
exec "./fuzz/xbase/$name" $dict -max_total_time="$seconds" -max_len=400 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$@"
