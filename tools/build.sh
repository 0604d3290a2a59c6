#!/bin/bash
# Configures and builds both trees: out/mingw (the Windows programs and their tests)
# and out/native (pure logic under sanitizers, fuzzers, benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$("$root/tools/build_deps.sh" --prefix)
jobs=$(nproc)
cmake -S "$root" -B "$root/out/mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTARNWICK_DEPS_PREFIX="$deps" >/dev/null
cmake --build "$root/out/mingw" -j "$jobs"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/out/native" -j "$jobs"
