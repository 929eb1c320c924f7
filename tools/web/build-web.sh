#!/bin/sh
# build-web.sh -- the show for the browser, in one folder any static web
# host can serve:
#
#   tools/web/build-web.sh <native build folder> <web build folder> [jobs]
#
# The data (archive, soundtrack) comes from the native build, made by its
# generators; the libraries are built once into <web build folder>/libs
# (tools/web/build-libs.sh); the program with emcmake (cmake/web/WebBuild.cmake).
# Prints "web: no emscripten" and exits 3 when the toolchain is absent.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
jobs=${3:-4}
if ! command -v emcmake >/dev/null 2>&1; then
    echo "web: no emscripten (the Debian package emscripten; make deps installs it)"
    exit 3
fi
. "$here/emenv.sh"
JOBS=$jobs "$here/build-libs.sh" "$out/libs"
if [ ! -f "$out/program/CMakeCache.txt" ]; then
    emcmake cmake -S "$here/../.." -B "$out/program" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR=$QX_EMULATOR \
        -DQX_WEB_LIBS="$out/libs/prefix" -DQX_DATA_FROM="$native" >"$out/configure.log" 2>&1 || {
        cat "$out/configure.log"; exit 1; }
fi
# The media layer's FFmpeg calls are the only symbols left unresolved (the
# page has no capture or export); any other one is a missing part.
cmake --build "$out/program" -j "$jobs" >"$out/build.log" 2>&1 || {
    grep -v "undefined symbol: \(av\|avcodec\|avformat\|avio\|sws\|swr\)_" "$out/build.log" | tail -n 40
    echo "web: the build failed (log: $out/build.log)"; exit 1; }
others=$(grep "undefined symbol:" "$out/build.log" | grep -v "undefined symbol: \(av\|avcodec\|avformat\|avio\|sws\|swr\)_" || true)
if [ -n "$others" ]; then
    echo "$others"
    echo "web: symbols other than FFmpeg's are unresolved"
    rm -f "$out/program/quorvex.js"
    exit 1
fi
mkdir -p "$out/site"
for f in index.html quorvex.js quorvex.wasm quorvex.data; do
    cp -p "$out/program/$f" "$out/site/$f"
done
# The tests' puppeteer-core, pinned by the lock file, in the build folder;
# installed again only when the lock file changed (offline once installed).
tests=$here/../../tests/web
if command -v npm >/dev/null 2>&1; then
    mkdir -p "$out/node"
    if ! cmp -s "$tests/package-lock.json" "$out/node/package-lock.json" ||
        [ ! -d "$out/node/node_modules/puppeteer-core" ]; then
        cp "$tests/package.json" "$tests/package-lock.json" "$out/node/"
        (cd "$out/node" && npm ci --no-audit --no-fund --loglevel=error) ||
            echo "web: cannot install puppeteer-core (npm ci in $out/node); the browser tests are skipped"
    fi
fi
echo "web: the page is in $out/site"
