#!/bin/bash
# Reference SPIR-V from Debian's glslangValidator for the byte-identity tests:
#   make_reference.sh OUT CORPUS_DIR GLSLANG_TEST_DIR    (either may be empty: that set is left out)
# OUT/<set>/<file>.spv exists exactly for the shaders that glslangValidator accepts.
# OUT/deep holds the deeply nested shaders that it writes itself, beside their words.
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

# Sums of 1,500 and 5,000 terms, each a level deeper in the syntax tree; glslangValidator
# needs more than its usual 8 MB of stack for the longer one.
mkdir -p "$out/deep"
for n in 1500 5000; do
    f="$out/deep/sum-$n.frag"
    {
        printf '#version 450\nlayout(location = 0) in float y;\nlayout(location = 0) out float o;\n'
        printf 'void main() { o = y'
        for ((i = 1; i < n; i++)); do printf '+y'; done
        printf '; }\n'
    } >"$f"
done
(ulimit -s "$(ulimit -H -s)" && reference "$out/deep" "$out/deep")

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
