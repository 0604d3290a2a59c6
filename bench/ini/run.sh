#!/bin/bash
# INI benchmark: needs a built out/mingw tree. Optional argument: number of runs (default 15).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 1
wine "$root/out/mingw/bench/ini/bench_ini.exe" "${1:-15}"
