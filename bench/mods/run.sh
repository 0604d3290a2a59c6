#!/bin/bash
# Mods list benchmark: needs built out/native and out/mingw trees.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/out/native/bench/mods/bench_mods_logic"
. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 1
wine "$root/out/mingw/bench/mods/bench_mods_load.exe" "${1:-5}"
