#!/bin/bash
# Builds static MinGW-w64 (UCRT) libraries of glslang and SPIRV-Tools from
# Debian's source packages, at the versions of the installed glslang-tools and
# spirv-tools, so the DLL generates the same words as Debian's glslangValidator.
# The result is cached outside the clone, keyed by those versions, in
# $TARNWICK_DEPS_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick-deps.
# Only the apt steps need root: anyone else runs them through sudo, and
# downloads and builds as themselves.
#
#   tools/build_deps.sh            build when the cache entry is missing
#   tools/build_deps.sh --prefix   print the install prefix and stop
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cmake_dir=$(cd "$here/../cmake" && pwd)
toolchain="$cmake_dir/mingw-w64.cmake"
sudo_=""; [ "$(id -u)" = 0 ] || sudo_=sudo
cache_root=${TARNWICK_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache}/tarnwick-deps}

srcver() {
    local v
    v=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || true
    if [ -z "$v" ]; then
        echo "build_deps.sh: package $1 is not installed (tools/setup.sh installs it)" >&2
        exit 1
    fi
    printf '%s' "$v"
}

glslang_ver=$(srcver glslang-tools)
spvtools_ver=$(srcver spirv-tools)
headers_ver=$(srcver spirv-headers)
# The toolchain's hash is part of the key: a change of compiler or flags
# must not reuse libraries built the old way.
toolchain_id=$({
    cat "$toolchain"
    for f in "$cmake_dir"/*.S; do
        if [ -f "$f" ]; then cat "$f"; fi
    done
} | sha256sum | cut -c1-8)
prefix="$cache_root/glslang-${glslang_ver}_spirv-tools-${spvtools_ver}_spirv-headers-${headers_ver}_ucrt-${toolchain_id}"

if [ "${1:-}" = "--prefix" ]; then
    printf '%s\n' "$prefix"
    exit 0
fi
if [ $# -ne 0 ]; then
    echo "usage: $0 [--prefix]" >&2
    exit 2
fi

# .complete is written last: its presence means the entry is whole.
[ -f "$prefix/.complete" ] && exit 0

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
[ -f "$prefix/.complete" ] && exit 0

echo "build_deps.sh: building glslang $glslang_ver and SPIRV-Tools $spvtools_ver for MinGW-w64 (UCRT); the first build takes a few minutes"

# apt-get source needs a deb-src twin of the machine's own Debian entries.
if ! apt-get source --print-uris "glslang=$glslang_ver" >/dev/null 2>&1; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        | $sudo_ tee /etc/apt/sources.list.d/tarnwick-src.sources >/dev/null
    $sudo_ apt-get update -qq
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tarnwick-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Root's apt would download as its sandbox user, who cannot write to the work folder;
# anyone else's downloads as themselves anyway.
apt-get source -qq -o APT::Sandbox::User=root "glslang=$glslang_ver" "spirv-tools=$spvtools_ver" >/dev/null
glslang_src=$(find "$work" -maxdepth 1 -type d -name 'glslang-*' | head -n1)
spvtools_src=$(find "$work" -maxdepth 1 -type d -name 'spirv-tools-*' | head -n1)

# A "1.0" source package (glslang) leaves Debian's patches to its build; a
# "3.0 (quilt)" one (spirv-tools) comes out of apt-get source patched already.
for src in "$glslang_src" "$spvtools_src"; do
    if [ ! -d "$src/.pc" ] && [ -f "$src/debian/patches/series" ]; then
        grep -v '^[[:space:]]*\(#\|$\)' "$src/debian/patches/series" | while read -r patch _; do
            patch -d "$src" -p1 -s <"$src/debian/patches/$patch"
        done
    fi
done

# SPIRV-Tools reads the headers and grammar files from <dir>/include/spirv;
# a folder of its own keeps the rest of /usr/include out of the MinGW build.
mkdir -p "$work/spirv-headers/include"
ln -s /usr/include/spirv "$work/spirv-headers/include/spirv"

# Installed straight into the entry: its paths end up in the package files.
rm -rf "$prefix"
jobs=${TARNWICK_DEPS_JOBS:-$(nproc)}

cmake -S "$spvtools_src" -B "$work/build-spirv-tools" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DSPIRV_TOOLS_BUILD_STATIC=ON -DSPIRV_TOOLS_LIBRARY_TYPE=STATIC \
    -DSPIRV-Headers_SOURCE_DIR="$work/spirv-headers" \
    -DSPIRV_SKIP_TESTS=ON -DSPIRV_SKIP_EXECUTABLES=ON -DSPIRV_WERROR=OFF \
    >"$work/spirv-tools-configure.log" \
    || { tail -n 40 "$work/spirv-tools-configure.log"; exit 1; }
cmake --build "$work/build-spirv-tools" -j "$jobs" >"$work/spirv-tools-build.log" \
    || { tail -n 40 "$work/spirv-tools-build.log"; exit 1; }
cmake --install "$work/build-spirv-tools" >/dev/null

# Debian's glslang finds SPIRV-Tools through pkg-config: show it only ours.
# glslang-default-resource-limits is declared beside the stand-alone tools,
# so those are configured but only the library targets are built and installed.
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH='' \
cmake -S "$glslang_src" -B "$work/build-glslang" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_EXTERNAL=OFF -DENABLE_CTEST=OFF -DENABLE_SPVREMAPPER=OFF \
    >"$work/glslang-configure.log" \
    || { tail -n 40 "$work/glslang-configure.log"; exit 1; }
grep -q "optimizer enabled" "$work/glslang-configure.log" \
    || { echo "build_deps.sh: glslang did not find SPIRV-Tools" >&2; exit 1; }
cmake --build "$work/build-glslang" -j "$jobs" \
    --target glslang SPIRV HLSL glslang-default-resource-limits >"$work/glslang-build.log" \
    || { tail -n 40 "$work/glslang-build.log"; exit 1; }
for dir in glslang OGLCompilersDLL SPIRV hlsl; do
    cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/build-glslang/$dir/cmake_install.cmake" >/dev/null
done
install -m 644 "$work/build-glslang/StandAlone/libglslang-default-resource-limits.a" "$prefix/lib/"

# glslang's own test shaders, kept for the byte-identity checks.
mkdir -p "$prefix/share/glslang-test"
find "$glslang_src/Test" -maxdepth 1 -type f \( -name '*.vert' -o -name '*.frag' -o -name '*.comp' \) \
    -exec cp -t "$prefix/share/glslang-test" {} +

touch "$prefix/.complete"
echo "build_deps.sh: installed in $prefix"
