#!/usr/bin/env bash
# Takes the screenshots of the incoming-transfer popup in each of its looks
# on a virtual display (scripts/virtual-display) into OUT, from the popup's
# own test against the local service.
#
#   vorn-gui-qt/panels/tests/popup_screens.sh BUILD OUT
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
state=$(mktemp -d)
trap '"$top/scripts/virtual-display" stop "$state/display"; rm -rf "$state"' EXIT
eval "$("$top/scripts/virtual-display" start "$state/display" 2>/dev/null)"
cd "$build"
QT_QPA_PLATFORM=xcb VORN_SCREENS_DIR="$out" "$build/vorn-gui-qt/vorn_tests" \
  --gtest_filter='HubPopups.EveryLookFitsItsTextAndPicture' >"$state/test.log" 2>&1 ||
  { tail -40 "$state/test.log" >&2; exit 1; }
echo "screens: $(ls "$out" | tr '\n' ' ')"
