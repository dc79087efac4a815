#!/usr/bin/env bash
# Configures, builds and runs every test (widgets run offscreen), gives the reply fuzzer a short time
# box, then runs the suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# BUILD_DIR picks another build directory; QD_SKIP_FUZZ=1 and QD_SKIP_SANITIZE=1 skip those passes;
# FUZZ_SECONDS sets the fuzzer's time box (60).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure

if [ "${QD_SKIP_FUZZ:-0}" != 1 ]; then
    BUILD_DIR="$build-fuzz" FUZZ_SECONDS="${FUZZ_SECONDS:-60}" bash scripts/fuzz.sh
fi

if [ "${QD_SKIP_SANITIZE:-0}" != 1 ]; then
    cmake -S . -B "$build-sanitize" -G Ninja -DQD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ninja -C "$build-sanitize"
    ctest --test-dir "$build-sanitize" --output-on-failure
fi
