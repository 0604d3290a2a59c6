#!/bin/bash
# Opens the real Tarnwick.exe on a demo project under Wine, after setting up and building
# whatever is missing.
#   ./run.sh                      on a Wine virtual desktop of the current display
#   ./run.sh --screenshot F.png   under Xvfb (also the default with no display): a picture of the window
#   ./run.sh --built              the demo game already built: the settings view opens
#   ./run.sh --build              passed on to the launcher (the build view even when built)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
shot="" built="" args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) shot=$(realpath -m "$2"); shift 2 ;;
    --built) built=built; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
[ -z "${DISPLAY:-}" ] && [ -z "$shot" ] && shot="$root/out/tarnwick.png"

"$root/tools/setup.sh"
"$root/tools/build.sh"

. "$root/tools/wineenv.sh"
trap wine_stop EXIT
if [ -n "$shot" ]; then wine_start 1; else wine_start 0; fi

demo="$root/out/demo/Juegos de José/Quillmere 2"
rm -rf "$root/out/demo"
mkdir -p "$demo"
winroot="Z:${demo//\//\\}"
wine "$root/out/mingw/test/demo/mkdemo.exe" "$winroot" $built >/dev/null
cp "$root/out/mingw/launcher/Tarnwick.exe" "$demo/"
echo "demo project: $demo"

if [ -z "$shot" ]; then
  wine explorer /desktop=Tarnwick,1100x900 "$winroot\\Tarnwick.exe" "${args[@]}"
  exit 0
fi

wine "$winroot\\Tarnwick.exe" "${args[@]}" &
win=""
for _ in $(seq 200); do
  win=$(xdotool search --name '^Olvenar' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "run.sh: the launcher's window did not appear" >&2; exit 1; }
sleep 2
import -window "$win" "$shot"
echo "screenshot: $shot"
