#!/usr/bin/env bash
# Builds the Debian package in the given build directory and checks its file list and declared
# dependencies (nothing is installed into the machine).
set -euo pipefail
build=${1:?build directory}
cd "$build"
rm -f qdtool_*.deb
cpack -G DEB >/dev/null
deb=$(ls qdtool_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/qdtool ./usr/share/applications/qdtool.desktop \
         ./usr/share/icons/hicolor/scalable/apps/qdtool.svg ./usr/share/icons/hicolor/256x256/apps/qdtool.png; do
    grep -qx "$f" <<<"$files" || { echo "missing in $deb: $f"; exit 1; }
done
extra=$(grep -v -e '/$' <<<"$files" | grep -v -x -e ./usr/bin/qdtool -e ./usr/share/applications/qdtool.desktop \
        -e ./usr/share/icons/hicolor/scalable/apps/qdtool.svg -e ./usr/share/icons/hicolor/256x256/apps/qdtool.png || true)
[ -z "$extra" ] || { echo "unexpected files in $deb:"; echo "$extra"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6serialport6 libqt6charts6 qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei; do
    grep -q "$d" <<<"$depends" || { echo "$deb does not depend on $d"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = qdtool ] || { echo "wrong package name"; exit 1; }
echo "package ok: $deb"
