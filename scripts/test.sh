#!/bin/sh
# Installs what is missing, builds and runs every test: once normally, once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== normal build =="
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBP_WERROR=ON
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

echo "== sanitizer build =="
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DBP_SANITIZE=ON -DBP_BENCH=OFF -DBP_WERROR=ON
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks are checked in every test; the suppressions name only what third-party
# libraries keep for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900
echo "== all tests passed =="
