#!/bin/bash
# Start-up benchmark: needs a built out/mingw tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 1
wine "$root/out/mingw/bench/startup/bench_startup.exe" "${1:-9}"
