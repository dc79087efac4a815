#!/usr/bin/env bash
# Writes what `qdtool read --demo` prints for every demo address, with the simulated clock fixed, into
# OUT (<address>.json and its exit status in <address>.exit; a module the plain read fails also
# <address>-extended.* and <address>-battery.*), then, given BEFORE, compares OUT with it
# file by file. A change that must leave every panel's readings as they were runs it on both sides:
#   bash scripts/demo-snapshot.sh /tmp/before              # before the change
#   bash scripts/demo-snapshot.sh /tmp/after /tmp/before   # after it: exit 1 and a diff when they differ
# BUILD_DIR picks the build (build), QD_SIM_CLOCK the fixed reading in seconds (600), JOBS how many
# reads run at once (2), DEMO_LAST the last address searched (64). Each read gets empty settings and data folders, so nobody's saved options count.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 OUT [BEFORE]" >&2
    exit 2
fi
out="$1"
before="${2:-}"
tool="$(realpath "${BUILD_DIR:-build}")/qdtool"
[ -x "$tool" ] || { echo "no program at $tool: build it first" >&2; exit 2; }
export QD_SIM_CLOCK="${QD_SIM_CLOCK:-600}" QT_QPA_PLATFORM=offscreen
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
rm -rf "$out"
mkdir -p "$out"
# Every address the demo bus answers at, as the search finds them.
addresses="$(XDG_CONFIG_HOME="$home/scan" "$tool" scan --demo --from 1 --to "${DEMO_LAST:-64}" | cut -d'(' -f1)"
[ -n "$addresses" ] || { echo "the demo bus answered nowhere" >&2; exit 2; }
export tool out home
read_as() { # address, file name, read options
    local a="$1" name="$2" rc=0
    shift 2
    XDG_CONFIG_HOME="$home/$name/config" XDG_DATA_HOME="$home/$name/data" \
        "$tool" read --demo --address "$a" "$@" >"$out/$name.json" 2>/dev/null || rc=$?
    echo "$rc" >"$out/$name.exit"
    return "$rc"
}
# A module that fails the plain read is read again as the extended and the battery search list it.
read_one() {
    read_as "$1" "$1" && return 0
    read_as "$1" "$1-extended" --extended || true
    read_as "$1" "$1-battery" --battery || true
}
export -f read_as read_one
printf '%s\n' $addresses | xargs -P "${JOBS:-2}" -I{} bash -c 'read_one {}'
echo "$(echo $addresses | wc -w) addresses written to $out (clock fixed at $QD_SIM_CLOCK s)"
if [ -n "$before" ]; then
    if diff -r "$before" "$out"; then
        echo "same as $before"
    else
        echo "differs from $before" >&2
        exit 1
    fi
fi
