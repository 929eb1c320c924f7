# emenv.sh -- the environment Debian's emscripten 3.1.6 needs on this Node.
#
# Sourced by the web build's scripts. Node 20 needs three things emcc does
# not set by itself: the Debian JS modules emcc's tools import (acorn ...),
# no built-in fetch (emcc's generated loader would fetch the .wasm by URL
# when run in node, which every configure test does), and an emulator
# without --experimental-wasm-threads (passed by emcmake, refused by Node 20).
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch
export EM_NODE=/usr/bin/node
QX_EMULATOR=/usr/bin/node
