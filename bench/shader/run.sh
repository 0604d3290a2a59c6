#!/bin/bash
# Shader library benchmark: needs built out/native and out/mingw trees
# (TARNWICK_OUT names another folder holding both), built where the corpus was found.
#   bench/shader/run.sh [rounds]
# Prints the native library against direct glslang calls, the DLL under Wine against
# one glslangValidator process per shader, and thread scaling in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-30}
out=${TARNWICK_OUT:-$root/out}
native="$out/native/bench/shader/bench_shader_native"
dll="$out/mingw/bench/shader/bench_shader_dll.exe"
for f in "$native" "$dll"; do
  [ -x "$f" ] || { echo "run.sh: $f is missing; build the trees first (tools/build.sh), which needs the corpus for it" >&2; exit 1; }
done

echo "== native"
native_out=$("$native" "$rounds")
echo "$native_out" | grep -v '^RESULT'

. "$root/tools/wineenv.sh"
trap wine_stop EXIT
wine_start 0
echo "== DLL under Wine"
dll_out=$(wine "$dll" "$rounds" | tr -d '\r')
echo "$dll_out" | grep -v '^RESULT'

result() { echo "$1" | awk -v k="$2" '$1 == "RESULT" && $2 == k { print $3 }'; }
val=$(result "$native_out" validator_ms)
per=$(result "$dll_out" dll_ms)
echo "== against glslangValidator"
awk -v v="$val" -v d="$per" 'BEGIN {
  printf "glslangValidator per shader %.2f ms, DLL under Wine per call %.3f ms: x%.0f faster (goal >= x100)\n", v, d, v / d }'
echo "thread scaling at 8: native x$(result "$native_out" native_scaling_8), DLL under Wine x$(result "$dll_out" dll_scaling_8) (goal >= x6)"
