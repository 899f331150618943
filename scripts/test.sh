#!/usr/bin/env bash
# The test command: installs what is missing, builds in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${POUNCEO_TEST_BUILD:-build-test}
# The sanitized build with its tests takes about 5 GB; when the disk is short of it, the
# compiler and linker fail with "No space left on device" far into the build.
free_gb=$(df -Pk . | awk 'NR == 2 {print int($4 / 1048576)}')
[ "$free_gb" -ge 6 ] || echo "test.sh: warning: ${free_gb} GB free here; the build and its tests take about 5 GB" >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOUNCEO_SANITIZE=ON -DPOUNCEO_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# A throwaway PostgreSQL cluster for the server tests, stopped on exit.
source scripts/test-postgres.sh

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
