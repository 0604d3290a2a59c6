#!/bin/sh
# The shipped launcher: a 64-bit GUI program that needs only system DLLs and carries
# exactly one resource, its manifest.
set -eu
exe=$1
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
fail() { echo "FAIL: $*"; exit 1; }
echo "$dump" | grep -q '^Subsystem[[:space:]]*00000002' || fail "not a GUI subsystem program"
echo "$dump" | grep -q 'file format pei-x86-64' || fail "not a 64-bit PE"
dlls=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for d in $dlls; do
  case "$d" in
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|uxtheme.dll|dwmapi.dll|shell32.dll|ole32.dll|msimg32.dll|advapi32.dll|api-ms-win-crt-*.dll) ;;
    *) fail "imports a non-system DLL: $d" ;;
  esac
done
echo "$dlls" | grep -q 'msvcrt.dll' && fail "linked against msvcrt instead of the UCRT"
rsrc=$(echo "$dump" | sed -n '/The .rsrc Resource Directory section/,/^$/p')
types=$(echo "$rsrc" | grep -c '^[0-9a-f]*   Entry:' || true)
[ "$types" = 1 ] || fail "expected one resource type, found $types"
echo "$rsrc" | grep -q '^[0-9a-f]*   Entry: ID: 0x000018,' || fail "the one resource type is not a manifest"
names=$(echo "$rsrc" | grep -c '^[0-9a-f]*     Entry:' || true)
[ "$names" = 1 ] || fail "expected one manifest, found $names"
echo "$rsrc" | grep -q '^[0-9a-f]*     Entry: ID: 0x000001,' || fail "the manifest is not resource 1"
man=$(strings "$exe" | tr -d '\r')
echo "$man" | grep -q 'name="Valdren.Quillmere2.Launcher" version="1.0.0.0" processorArchitecture="\*"' || fail "manifest identity"
echo "$man" | grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' || fail "common controls 6"
echo "$man" | grep -q '<dpiAware[^>]*>true</dpiAware>' || fail "dpiAware"
