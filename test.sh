#!/bin/bash
# Sets up what is missing, builds both trees and runs every test: the Windows tests
# under Wine (on its own Xvfb display), the native ones under sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh"

. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 1
status=0
echo "== native tests"
ctest --test-dir "$root/out/native" --no-tests=error --output-on-failure -j "$(nproc)" || status=1
echo "== Windows tests under Wine"
# Wine now and then fails to start a program on a loaded machine (no output, a failure in
# milliseconds); such a test gets up to two more runs, and the log keeps every failed one.
ctest --test-dir "$root/out/mingw" --no-tests=error --output-on-failure -j "$(nproc)" \
  --repeat until-pass:3 || status=1
exit $status
