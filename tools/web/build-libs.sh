#!/bin/sh
# build-libs.sh -- the C libraries the show reads its data with, as static
# wasm libraries: zlib, libpng, libjpeg-turbo, lib3ds and GLU from Debian's source
# packages (the same versions the desktop build links), built with emcc.
#
#   tools/web/build-libs.sh <folder>
#
# Sources go to <folder>/src, the libraries and headers to <folder>/prefix.
# A library already in the prefix is not built again. apt-get source reads a
# sources list of its own in <folder>/apt (deb-src entries for the suites of
# the system's list); the system's apt configuration is left as it is.
#
# The soundtrack is decoded by the browser (decodeAudioData), so libmpg123 is
# not among them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emenv.sh"
out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$out/prefix
apt=$out/apt
mkdir -p "$out/src" "$prefix/lib" "$prefix/include" "$apt/lists/partial" "$apt/archives/partial"
jobs=${JOBS:-4}

aptopts="-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/none
 -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o Debug::NoLocking=1"

fetched=no
fetch() # package: unpacks the source package into $out/src/<package>-*
{
    if ls -d "$out/src/$1"-*/ >/dev/null 2>&1; then
        return 0
    fi
    if [ $fetched = no ]; then
        mkdir -p "$apt/none" "$apt/cache"
        {
            echo "deb-src http://deb.debian.org/debian bookworm main"
            echo "deb-src http://deb.debian.org/debian bookworm-updates main"
            echo "deb-src http://deb.debian.org/debian-security bookworm-security main"
        } >"$apt/sources.list"
        echo "web-libs: reading the source package lists (private list in $apt)"
        apt-get $aptopts update -q >"$apt/update.log" 2>&1 || {
            cat "$apt/update.log"; echo "web-libs: apt-get update failed"; exit 1; }
        fetched=yes
    fi
    echo "web-libs: fetching the source of $1"
    (cd "$out/src" && apt-get $aptopts source -q --download-only "$1" >"$apt/source-$1.log" 2>&1 &&
        dpkg-source -x --no-check "$(ls -t "$1"_*.dsc | head -n1)" >>"$apt/source-$1.log" 2>&1) || {
        cat "$apt/source-$1.log"; echo "web-libs: cannot fetch the source of $1"; exit 1; }
}

srcdir() { ls -d "$out/src/$1"-*/ | head -n1; }

cmake_lib() # package library cmake-options...
{
    pkg=$1 lib=$2; shift 2
    [ -f "$prefix/lib/$lib" ] && return 0
    fetch "$pkg"
    s=$(srcdir "$pkg")
    echo "web-libs: building $lib"
    b=$out/build-$pkg
    rm -rf "$b"
    emcmake cmake -S "$s" -B "$b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_CROSSCOMPILING_EMULATOR=$QX_EMULATOR -DBUILD_SHARED_LIBS=OFF "$@" >"$b.log" 2>&1 &&
        cmake --build "$b" -j "$jobs" >>"$b.log" 2>&1 &&
        cmake --install "$b" >>"$b.log" 2>&1 || {
        tail -n 30 "$b.log"; echo "web-libs: building $lib failed (log: $b.log)"; exit 1; }
}

configure_lib() # package library configure-options...
{
    pkg=$1 lib=$2; shift 2
    [ -f "$prefix/lib/$lib" ] && return 0
    fetch "$pkg"
    s=$(srcdir "$pkg")
    b=$out/build-$pkg
    echo "web-libs: building $lib"
    rm -rf "$b" && cp -a "$s" "$b"
    (cd "$b" && emconfigure ./configure --prefix="$prefix" "$@" &&
        emmake make -j "$jobs" && emmake make install) >"$b.log" 2>&1 || {
        tail -n 30 "$b.log"; echo "web-libs: building $lib failed (log: $b.log)"; exit 1; }
}

# Debian's zlib source leaves out the Windows files its CMake build names:
# its own configure script builds it.
configure_lib zlib libz.a --static
cmake_lib libpng1.6 libpng16.a -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib libjpeg-turbo libjpeg.a -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

configure_lib lib3ds lib3ds.a --disable-shared --enable-static
# GLU's gluPerspective and gluLookAt, calling the show's own gl* functions.
configure_lib libglu libGLU.a --disable-shared --enable-static --disable-debug
echo "web-libs: ready in $prefix"
