#!/bin/bash
# Reference SPIR-V from Debian's glslangValidator for the byte-identity tests:
#   make_reference.sh OUT CORPUS_DIR GLSLANG_TEST_DIR    (either may be empty: that set is left out)
# OUT/<set>/<file>.spv exists exactly for the shaders that glslangValidator accepts.
# The stand-alone spirv-val's verdict on each invalid-spirv module goes beside it
# in <file>.spv.spirv-val (its exit code on the first line, then its output).
set -euo pipefail
out=$1
corpus=$2
glslang_tests=$3

rm -rf "$out"
mkdir -p "$out"

reference() {
    local src=$1 dst=$2
    mkdir -p "$dst"
    find "$src" -maxdepth 1 -type f \( -name '*.vert' -o -name '*.frag' -o -name '*.comp' \) -print0 |
        xargs -0 -r -n 16 -P "$(nproc)" bash -c '
            dst=$0
            for f in "$@"; do
                spv="$dst/${f##*/}.spv"
                glslangValidator -V --target-env vulkan1.3 -o "$spv" "$f" >/dev/null 2>&1 || rm -f "$spv"
            done' "$dst"
}

if [ -n "$corpus" ]; then
    reference "$corpus" "$out/corpus"
    reference "$corpus/rejected" "$out/rejected"
    reference "$corpus/invalid-spirv" "$out/invalid-spirv"
    for spv in "$out"/invalid-spirv/*.spv; do
        rc=0
        msg=$(spirv-val --target-env vulkan1.3 "$spv" 2>&1) || rc=$?
        printf '%s\n%s\n' "$rc" "$msg" >"$spv.spirv-val"
    done
fi
if [ -n "$glslang_tests" ]; then
    reference "$glslang_tests" "$out/glslang-test"
fi
echo "reference: $(find "$out" -name '*.spv' | wc -l) modules"
