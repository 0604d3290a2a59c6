#!/bin/sh
# The shipped DLL: 64-bit, named trov_glslang.dll in its export directory, exactly
# two exports by plain name at ordinals 1 and 2, and only system DLLs imported
# (glslang, SPIRV-Tools and the C++ runtime are linked in; the C runtime is the UCRT).
set -eu
dll=$1
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $*"; exit 1; }
echo "$dump" | grep -q 'file format pei-x86-64' || fail "not a 64-bit PE"
echo "$dump" | grep -A12 '^Characteristics' | grep -q 'DLL' || fail "not a DLL"
echo "$dump" | grep -q '^Name[[:space:]].* trov_glslang\.dll$' || fail "export directory does not name trov_glslang.dll"
echo "$dump" | grep -q '^Ordinal Base[[:space:]]*1$' || fail "ordinal base is not 1"
echo "$dump" | grep -q 'Export Address Table[[:space:]]*00000002$' || fail "not exactly two exports"
# objdump lists each name with its ordinal less the base.
names=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] /\1 /p')
[ "$names" = "$(printf '0 trov_glsl_to_spirv\n1 trov_spirv_free')" ] ||
    fail "names are not ordinal 1 trov_glsl_to_spirv and ordinal 2 trov_spirv_free: $names"
dlls=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
for d in $dlls; do
  case "$d" in
    kernel32.dll|api-ms-win-crt-*.dll) ;;
    *) fail "imports a non-system DLL: $d" ;;
  esac
done
echo "$dlls" | grep -q '^api-ms-win-crt-' || fail "not linked against the UCRT"
echo "trov_glslang.dll: exports and imports as shipped ($(echo "$dlls" | tr '\n' ' '))"
