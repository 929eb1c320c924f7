#!/bin/sh
# bench-compare.sh -- two builds side by side in one sitting: the frame
# tool's whole show at 1/60 s steps, the old build and the new one taking
# turns at each llvmpipe thread count, ROUNDS times (the one that goes first
# changes every round, so a machine growing busier or quieter counts against
# both alike). Then one table: per scene the frames per second of each build
# at each count with the new/old ratio, and the longest frame (with its
# timeline time) at the last count. With several rounds each figure is the
# median of its rounds.
#   tools/bench-compare.sh OLD_BUILD NEW_BUILD [THREADS...]   (default threads: 2 4 15)
# ROUNDS (default 1) repeats the whole comparison; BENCH_ARGS adds frame-tool
# options to every run (e.g. "--scene 4 --until 70"). The machine's load is
# printed before each run: figures from a busy machine are not comparable.
set -e
[ $# -ge 2 ] || { echo "usage: bench-compare.sh OLD_BUILD NEW_BUILD [THREADS...]"; exit 2; }
old=$1
new=$2
shift 2
threads=${*:-2 4 15}
rounds=${ROUNDS:-1}
case $rounds in
    ''|*[!0-9]*|0) echo "bench-compare: ROUNDS must be a whole number from 1 on, not \"$rounds\""; exit 2 ;;
esac
for build in "$old" "$new"; do
    [ -x "$build/quorvex-frames" ] || { echo "bench-compare: no quorvex-frames in $build"; exit 1; }
done
old=$(cd "$old" && pwd)
new=$(cd "$new" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
trap 'exit 130' INT TERM

# One run: build label (old or new), its folder, thread count, round.
run() {
    echo "bench-compare: round $4, $1 build, LP_NUM_THREADS=$3, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    if ! (cd "$2" && LP_NUM_THREADS=$3 ./quorvex-frames --step 0.016666666666666666 $BENCH_ARGS \
            --out "$logs/pictures-$1" >"$logs/run-$1-$3-$4.log" 2>&1); then
        echo "bench-compare: the $1 build's run at $3 threads failed:"
        tail -5 "$logs/run-$1-$3-$4.log"
        exit 1
    fi
    grep "frames in" "$logs/run-$1-$3-$4.log" | sed "s/^quorvex-frames:/  $1, $3 threads:/"
}

mkdir -p "$logs/pictures-old" "$logs/pictures-new"
round=1
while [ "$round" -le "$rounds" ]; do
    for n in $threads; do
        if [ $((round % 2)) -eq 1 ]; then
            run old "$old" "$n" "$round"
            run new "$new" "$n" "$round"
        else
            run new "$new" "$n" "$round"
            run old "$old" "$n" "$round"
        fi
    done
    round=$((round + 1))
done

last=$(echo $threads | awk '{print $NF}')
echo "old: $old"
echo "new: $new"
# quorvex-frames: scene 4: 886 frames, 110.9 frames per second (9.02 ms), longest 19.45 ms at 70.267 s, ...
awk -v threads="$threads" -v last="$last" -v rounds="$rounds" -v dir="$logs" '
function median(list,    v, n, i, j, t) {
    n = split(list, v, " ")
    if (n == 0) return ""
    for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
BEGIN {
    n = split(threads, t, " ")
    split("old new", which, " ")
    for (b = 1; b <= 2; ++b)
        for (k = 1; k <= n; ++k)
            for (r = 1; r <= rounds; ++r) {
                file = dir "/run-" which[b] "-" t[k] "-" r ".log"
                while ((getline line < file) > 0) {
                    if (line !~ /^quorvex-frames: scene [0-9]+: /)
                        continue
                    split(line, f, " ")
                    s = f[3]; sub(":", "", s)
                    fps[which[b], s, t[k]] = fps[which[b], s, t[k]] " " f[6]
                    if (t[k] == last) {
                        longest[which[b], s] = longest[which[b], s] " " f[13]
                        at[which[b], s] = at[which[b], s] " " f[16]
                    }
                    scenes[s] = 1
                }
                close(file)
            }
    name[0] = "intro"; name[1] = "plane"; name[2] = "line cube"; name[3] = "tunnel"
    name[4] = "greets"; name[5] = "credits"; name[6] = "bugs"; name[7] = "end"
    header = "| scene |"
    rule = "|---|"
    for (k = 1; k <= n; ++k) {
        header = header " fps at " t[k] " threads, old | new | new/old |"
        rule = rule "---|---|---|"
    }
    print header " longest at " last " threads, old | new |"
    print rule "---|---|"
    for (s = 0; s < 8; ++s) {
        if (!(s in scenes)) continue
        row = "| " s " " name[s] " |"
        for (k = 1; k <= n; ++k) {
            a = median(fps["old", s, t[k]]); b = median(fps["new", s, t[k]])
            ratio = a > 0 && b != "" ? sprintf("%.2f", b / a) : "-"
            row = row " " (a == "" ? "-" : a) " | " (b == "" ? "-" : b) " | " ratio " |"
        }
        for (b = 1; b <= 2; ++b) {
            m = median(longest[which[b], s])
            # The time of the run whose longest frame is the median one, or
            # the first run with it.
            split(longest[which[b], s], l, " "); split(at[which[b], s], w, " ")
            when = w[1]
            for (i in l) if (l[i] + 0 == m + 0) when = w[i]
            row = row " " (m == "" ? "-" : m " ms at " when " s") " |"
        }
        print row
    }
    if (rounds > 1)
        print "(medians of " rounds " rounds)"
}'
