#!/bin/sh
# run_web_test.sh -- one of the browser version's tests (web_test.js) from
# CTest: the page's folder from `make web`, puppeteer-core from its build
# folder, and for the pictures the desktop frame tool's pictures made here.
#
#   run_web_test.sh <web build> <native build> start
#   run_web_test.sh <web build> <native build> pictures <scene> <time>
#   run_web_test.sh <web build> <native build> sound <seconds>
#
# Skips (77) where the toolchain or the browser is absent; where emscripten
# is installed a missing page is a failure (make test builds it first).
set -eu
web=$1 native=$2 mode=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v emcc >/dev/null 2>&1 || [ ! -x /usr/bin/chromium ] || ! command -v node >/dev/null 2>&1; then
    echo "web test: skipped: emscripten, chromium or node is not installed (make deps installs them)"
    exit 77
fi
if [ ! -f "$web/site/index.html" ] || [ ! -d "$web/node/node_modules/puppeteer-core" ]; then
    echo "web test: $web/site or its puppeteer-core is missing: make web (make test builds it) failed or did not run"
    exit 1
fi
export NODE_PATH="$web/node/node_modules"
case $mode in
pictures)
    scene=$1 time=$2
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-web-pictures.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/desktop" "$work/web"
    (cd "$native" && SDL_VIDEODRIVER=offscreen ./quorvex-frames --scene "$scene" --at "$time" --out "$work/desktop" >"$work/frames.log" 2>&1) || {
        cat "$work/frames.log"; echo "web test: the frame tool failed"; exit 1; }
    node "$here/web_test.js" pictures "$web/site" "$work/desktop" "${QUORVEX_WEB_PICTURES:-$work/web}" "$scene:$time"
    ;;
*)
    exec node "$here/web_test.js" "$mode" "$web/site" "$@"
    ;;
esac
