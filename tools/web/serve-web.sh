#!/bin/sh
# serve-web.sh -- serves the browser version's folder on 127.0.0.1 with
# Python's http.server (it gives .wasm its application/wasm type):
#
#   tools/web/serve-web.sh <folder> [port]
set -eu
folder=$1
port=${2:-8080}
if [ ! -f "$folder/index.html" ]; then
    echo "serve-web: $folder has no index.html (make web builds it)"
    exit 1
fi
echo "serve-web: the show is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$folder"
