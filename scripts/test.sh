#!/usr/bin/env bash
# Configures, builds and runs every test (widgets run offscreen). BUILD_DIR picks another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure
