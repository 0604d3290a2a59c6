#!/bin/bash
# Configures and builds both trees: out/mingw (the Windows programs and their tests)
# and out/native (pure logic under sanitizers, fuzzers, benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$("$root/tools/build_deps.sh" --prefix)
jobs=$(nproc)
# Both configures give the same notes (such as a missing corpus): each is shown once.
{
  cmake -S "$root" -B "$root/out/mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTARNWICK_DEPS_PREFIX="$deps" >/dev/null
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
} 2>&1 | awk 'NF == 0 || !seen[$0]++' >&2
cmake --build "$root/out/mingw" -j "$jobs"
cmake --build "$root/out/native" -j "$jobs"
