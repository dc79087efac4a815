#!/usr/bin/env bash
# Configures, builds and runs every test (widgets run offscreen), gives the reply fuzzer a short time
# box, then runs the suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# BUILD_DIR picks another build directory; QD_SKIP_FUZZ=1 and QD_SKIP_SANITIZE=1 skip those passes;
# FUZZ_SECONDS sets the fuzzer's time box (60); TEST_JOBS how many test programs run at once (twice
# the cores: they mostly wait on the simulated line, each in settings and temporary folders of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
jobs="${TEST_JOBS:-$(($(nproc) * 2))}"
cmake -S . -B "$build" -G Ninja
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${QD_SKIP_FUZZ:-0}" != 1 ]; then
    BUILD_DIR="$build-fuzz" FUZZ_SECONDS="${FUZZ_SECONDS:-60}" bash scripts/fuzz.sh
fi

if [ "${QD_SKIP_SANITIZE:-0}" != 1 ]; then
    cmake -S . -B "$build-sanitize" -G Ninja -DQD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # The test programs only: the benchmark and the seed writer are built by the first pass, and the
    # package's contents do not change under a sanitizer.
    ninja -C "$build-sanitize" qd_tests
    ctest --test-dir "$build-sanitize" --output-on-failure -j "$jobs" -E '^package_contents$'
fi
