#!/bin/sh
# bench-frames.sh -- the frame tool's speed table: the whole show at 1/60 s
# steps once per llvmpipe thread count, then per scene the mean frames per
# second at each count and the longest frame (with its timeline time) at
# the last count.
#   tools/bench-frames.sh BUILD_DIR [THREADS...]   (default threads: 2 4 15)
# BENCH_ARGS adds frame-tool options (e.g. "--scene 4 --until 70").
# The machine's load is printed with each run: figures from a busy machine
# are not comparable.
set -e
build=${1:-build}
shift || true
threads=${*:-2 4 15}
cd "$build"
[ -x ./quorvex-frames ] || { echo "bench-frames: no quorvex-frames in $build"; exit 1; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
trap 'exit 130' INT TERM
for n in $threads; do
    echo "bench-frames: LP_NUM_THREADS=$n, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    if ! LP_NUM_THREADS=$n ./quorvex-frames --step 0.016666666666666666 $BENCH_ARGS \
            --out "$logs" >"$logs/run-$n.log" 2>&1; then
        echo "bench-frames: the run at $n threads failed:"
        tail -5 "$logs/run-$n.log"
        exit 1
    fi
    grep "frames in" "$logs/run-$n.log" | sed "s/^quorvex-frames:/  $n threads:/"
done
last=$(echo $threads | awk '{print $NF}')
# quorvex-frames: scene 4: 886 frames, 110.9 frames per second (9.02 ms), longest 19.45 ms at 70.267 s, ...
awk -v threads="$threads" -v last="$last" -v dir="$logs" '
BEGIN {
    n = split(threads, t, " ")
    for (k = 1; k <= n; ++k) {
        file = dir "/run-" t[k] ".log"
        while ((getline line < file) > 0) {
            if (line !~ /^quorvex-frames: scene [0-9]+: /)
                continue
            split(line, f, " ")
            s = f[3]; sub(":", "", s)
            fps[s, t[k]] = f[6]
            if (t[k] == last) { longest[s] = f[13]; at[s] = f[16] }
            scenes[s] = 1
        }
        close(file)
    }
    name[0] = "intro"; name[1] = "plane"; name[2] = "line cube"; name[3] = "tunnel"
    name[4] = "greets"; name[5] = "credits"; name[6] = "bugs"; name[7] = "end"
    header = "| scene |"
    rule = "|---|"
    for (k = 1; k <= n; ++k) { header = header " fps at " t[k] " threads |"; rule = rule "---|" }
    print header " longest frame at " last " threads |"
    print rule "---|"
    for (s = 0; s < 8; ++s) {
        if (!(s in scenes)) continue
        row = "| " s " " name[s] " |"
        for (k = 1; k <= n; ++k) row = row " " fps[s, t[k]] " |"
        print row " " longest[s] " ms at " at[s] " s |"
    }
}'
