#!/usr/bin/env bash
# Takes the screenshots of the tray icon in each look and of the text
# styles on a virtual display (scripts/virtual-display) into OUT.
#
#   vorn-gui-qt/tests/screens/screens.sh BUILD OUT
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
out=$2
screens=$build/vorn-gui-qt/vorn_screens
mkdir -p "$out"
state=$(mktemp -d)
trap '"$top/scripts/virtual-display" stop "$state/display"; rm -rf "$state"' EXIT
eval "$("$top/scripts/virtual-display" start "$state/display" 2>/dev/null)"
shot() { "$top/scripts/virtual-display" screenshot "$1"; }
# The tray host sits at the top right: the tray's strip, enlarged.
crop_tray() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1])
strip = image.crop((image.width - 64, 0, image.width, 24))
strip.resize((strip.width * 4, strip.height * 4), Image.NEAREST).save(sys.argv[2])
PY
}
for look in grey white red red_animated white_animated; do
  "$screens" tray "$look" &
  pid=$!
  sleep 2
  shot "$state/$look.png"
  crop_tray "$state/$look.png" "$out/tray-$look.png"
  if [ "$look" = red_animated ]; then
    sleep 0.25
    shot "$state/$look-later.png"
    crop_tray "$state/$look-later.png" "$out/tray-$look-later.png"
  fi
  kill "$pid"
  wait "$pid" || true
done
"$screens" fonts &
pid=$!
sleep 2
window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
shot "$state/fonts.png"
# The window's place on the screen, as the X server has it.
xwininfo -id "$window" >"$state/fonts.geometry"
/usr/bin/python3 - "$state/fonts.png" "$out/fonts.png" "$state/fonts.geometry" <<'PY'
import re, sys
from PIL import Image
text = open(sys.argv[3]).read()
value = lambda name: int(re.search(name + r':\s+(-?\d+)', text).group(1))
x, y = value('Absolute upper-left X'), value('Absolute upper-left Y')
w, h = value('Width'), value('Height')
Image.open(sys.argv[1]).crop((x, y, x + w, y + h)).save(sys.argv[2])
PY
kill "$pid"
wait "$pid" || true
echo "screens: $(ls "$out" | tr '\n' ' ')"
