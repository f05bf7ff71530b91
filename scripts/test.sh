#!/bin/sh
# Builds Quorin and runs every test: a plain build (with the benchmarks built but not
# run), the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded tests under ThreadSanitizer. Warnings are errors in all three.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)
root=$(pwd)

configure_and_build() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DQUORIN_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== plain build"
configure_and_build build/test-plain
ctest --test-dir build/test-plain --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build build/test-asan -DCMAKE_BUILD_TYPE=Debug \
    -DQUORIN_SANITIZE=address,undefined -DQUORIN_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
    ctest --test-dir build/test-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer"
configure_and_build build/test-tsan -DQUORIN_SANITIZE=thread -DQUORIN_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/sanitizers/tsan.supp \
    ctest --test-dir build/test-tsan --output-on-failure -j "$jobs" -L threads
