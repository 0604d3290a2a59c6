#!/bin/bash
# Fuzzes trov_glsl_to_spirv for a while with glslang itself instrumented, so that
# libFuzzer follows glslang's coverage (the ctest target links Debian's plain
# glslang and only replays the seeds). Not part of the tests: it builds glslang from
# Debian's source package (run tools/build_deps.sh once first for the deb-src entry
# and glslang's test shaders) and then fuzzes.
#   shader_translation/tests/fuzz_deep.sh [seconds] [workers]
# Findings land in $TARNWICK_FUZZ_DIR/artifacts (default /var/tmp/tarnwick-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-300}
workers=${2:-4}
work=${TARNWICK_FUZZ_DIR:-/var/tmp/tarnwick-fuzz}
ver=$(dpkg-query -W -f='${source:Version}' glslang-dev)
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"

if [ ! -f "$work/glslang-$ver.built" ]; then
    echo "fuzz_deep.sh: building an instrumented glslang $ver (a minute or two)"
    rm -rf "$work/src" "$work/build"
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get source -qq -o APT::Sandbox::User=root "glslang=$ver" >/dev/null)
    src=$(find "$work/src" -maxdepth 1 -type d -name 'glslang-*' | head -n1)
    grep -v '^[[:space:]]*\(#\|$\)' "$src/debian/patches/series" | while read -r patch _; do
        patch -d "$src" -p1 -s <"$src/debian/patches/$patch"
    done
    CC=clang CXX=clang++ cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_EXTERNAL=OFF -DENABLE_CTEST=OFF -DENABLE_SPVREMAPPER=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
    cmake --build "$work/build" -j "$(nproc)" --target glslang SPIRV HLSL glslang-default-resource-limits >/dev/null
    ln -sfn "$src" "$work/glslang"
    touch "$work/glslang-$ver.built"
fi

b=$work/build
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer \
    -I "$work/glslang" -I "$b/include" -I "$root/shader_translation" \
    "$root/shader_translation/trov_glslang.cpp" "$here/fuzz_glsl.cpp" \
    -Wl,--start-group "$b/StandAlone/libglslang-default-resource-limits.a" "$b/SPIRV/libSPIRV.a" \
    "$b/glslang/libglslang.a" "$b/glslang/libMachineIndependent.a" \
    "$b/glslang/OSDependent/Unix/libOSDependent.a" "$b/glslang/libGenericCodeGen.a" \
    "$b/OGLCompilersDLL/libOGLCompiler.a" "$b/hlsl/libHLSL.a" -lSPIRV-Tools-opt -lSPIRV-Tools \
    -Wl,--end-group -lpthread -o "$work/fuzz_deep"

# Seeds: ours, the GLSL corpus (when there is one) and glslang's own test shaders, each behind
# the two bytes that pick the stage and the error buffer size.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$work/corpus" "$work/artifacts"
cp "$here"/fuzz_seeds/* "$seeds/"
prefix_with_stage() {
    local f=$1 out=$2 s
    case $f in *.vert) s=0 ;; *.frag) s=1 ;; *.comp) s=2 ;; *) return 0 ;; esac
    { printf '%b' "\\x0$s\\xc8"; cat "$f"; } >"$out"
}
corpus=$(cd "$root" && realpath -m "${TARNWICK_CORPUS:-../shared/corpus}")
for f in "$corpus"/glsl/*.* "$corpus"/glsl/*/*.*; do
    prefix_with_stage "$f" "$seeds/corpus-${f##*/}"
done
deps=$("$root/tools/build_deps.sh" --prefix)
for f in "$deps"/share/glslang-test/*; do
    prefix_with_stage "$f" "$seeds/glslang-${f##*/}"
done

cd "$work"
"$work/fuzz_deep" "$work/corpus" "$seeds" -dict="$here/fuzz_glsl.dict" -max_len=16384 -timeout=20 \
    -rss_limit_mb=3072 -max_total_time="$secs" -jobs="$workers" -workers="$workers" \
    -artifact_prefix="$work/artifacts/" >"$work/fuzz.log" 2>&1 || true
echo "fuzz_deep.sh: $(find "$work/corpus" -type f | wc -l) inputs in the corpus; findings:"
ls -l "$work/artifacts"
echo "undefined behaviour reported inside glslang (file:line, count):"
grep -h 'runtime error:' "$work"/fuzz-*.log | sed 's#.*/glslang-[^/]*/##' | sort | uniq -c | sort -rn | head -n 20 || true
