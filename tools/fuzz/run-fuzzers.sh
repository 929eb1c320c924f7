#!/bin/sh
# run-fuzzers.sh FUZZ-BUILD SEED-BUILD SECONDS KIND...: runs the libFuzzer
# program of every kind at once for SECONDS each, seeded from SEED-BUILD's
# corpora, then prints one line per kind: executions, coverage, findings.
# A finding is saved as FUZZ-BUILD/fuzz-<kind>-crash-*, -leak-*, -oom-*, ...
set -u
fuzz=$1 seeds=$(cd "$2" && pwd) seconds=$3
shift 3
cd "$fuzz" || exit 1
for kind in "$@"; do
    mkdir -p "fuzz-$kind-corpus"
    # Decoders get a memory limit: a header may ask for any size.
    limit=""
    [ "$kind" = images ] && limit="-malloc_limit_mb=256"
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 ./fuzz-"$kind" -max_total_time="$seconds" \
        -artifact_prefix="fuzz-$kind-" -print_final_stats=1 $limit \
        "fuzz-$kind-corpus" "$seeds/fuzz-$kind-seeds" > "fuzz-$kind.log" 2>&1 &
done
wait
status=0
for kind in "$@"; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "fuzz-$kind.log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "fuzz-$kind.log" | tail -n 1)
    found=$(ls fuzz-"$kind"-crash-* fuzz-"$kind"-leak-* fuzz-"$kind"-oom-* fuzz-"$kind"-timeout-* 2>/dev/null | wc -l)
    echo "fuzz-$kind: ${runs:-?} executions, ${cov:-cov: ?} edges, $found findings (log: $fuzz/fuzz-$kind.log)"
    [ "$found" -eq 0 ] || status=1
done
exit $status
