#!/bin/bash
# Build-output benchmark: needs a built out/mingw tree. Argument: repetitions (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 1
wine "$root/out/mingw/bench/build/bench_build.exe" "${1:-3}"
