#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzz run need; nothing when all are there.
set -euo pipefail
packages=(qt6-base-dev qt6-serialport-dev qt6-charts-dev cmake ninja-build g++ clang libclang-rt-14-dev
          fonts-wqy-microhei fonts-dejavu-core qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
