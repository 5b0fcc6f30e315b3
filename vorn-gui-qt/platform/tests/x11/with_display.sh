#!/usr/bin/env bash
# Runs a command on a desktop of its own: scripts/virtual-display starts Xvfb
# on a free display with openbox, xcompmgr, trayer and a session bus, and
# stops them when the command ends. Where no X server can start, the command
# is skipped (status 77) with the reason.
#
#   with_display.sh COMMAND [ARGUMENT...]
set -uo pipefail
top=$(cd "$(dirname "$0")/../../../.." && pwd)
display=$top/scripts/virtual-display
state=$(mktemp -d)
trap '"$display" stop "$state/desktop"; rm -rf "$state"' EXIT
if ! environment=$("$display" start "$state/desktop" 2>"$state/start.log"); then
  echo "skipped: no X server could be started here: $(tail -n 3 "$state/start.log")"
  exit 77
fi
eval "$environment"
# The window manager owns the screen before the windows come.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"
status=$?
exit $status
