#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a time box, starting from fuzz/corpus,
# fuzz/regressions and fresh seeds of every panel built now. FUZZ_SECONDS sets the box (60),
# BUILD_DIR the build directory (build-fuzz). An input that crashes is kept as
# BUILD_DIR/artifacts/crash-*; the exit status is non-zero when one was found.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" -j2 fuzz_replies fuzz_seeds
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp fuzz/corpus/* fuzz/regressions/* "$work/corpus"/
export QT_QPA_PLATFORM=offscreen
# Fresh seeds of every panel built now, beside the committed ones.
"$build/fuzz/fuzz_seeds" "$work/seeds"
# Qt's caches make many inputs look leaky to the per-input check, which then scans the whole heap and
# quarters the speed; the regression test runs under the sanitizer build's leak check instead.
"$build/fuzz/fuzz_replies" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 -detect_leaks=0 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$work/corpus" "$work/seeds"
