#!/bin/sh
# The side-by-side speed table on a short run, the same build as "old" and
# "new": a row per scene with both builds' figures, their ratio and both
# longest frames; the runs alternate, the first changing every round; a
# wrong call or a folder without the frame tool is refused with a message.
#   bench_compare_test.sh SOURCE_DIR BUILD_DIR
set -u
source=$1
build=$2
script="$source/tools/bench-compare.sh"
fail() { echo "bench_compare_test: $*"; exit 1; }

out=$(ROUNDS=2 BENCH_ARGS="--scene 0 --until 0.3" sh "$script" "$build" "$build" 2 2>&1) ||
    fail "the comparison failed: $out"
echo "$out"
echo "$out" | grep -q "^| scene | fps at 2 threads, old | new | new/old | longest at 2 threads, old | new |$" ||
    fail "no table header"
row=$(echo "$out" | grep "^| 0 intro |") || fail "no row for the intro"
# | 0 intro | OLD | NEW | RATIO | T ms at S s | T ms at S s |
echo "$row" | grep -Eq '^\| 0 intro \| [0-9.]+ \| [0-9.]+ \| [0-9]+\.[0-9]{2} \| [0-9.]+ ms at [0-9.]+ s \| [0-9.]+ ms at [0-9.]+ s \|$' ||
    fail "the intro's row is not whole: $row"
[ "$(echo "$out" | grep -c "^| [1-7] ")" -eq 0 ] || fail "rows for scenes that were not run"
order=$(echo "$out" | sed -n 's/^bench-compare: round \([0-9]\), \([a-z]*\) build.*/\1\2/p' | tr '\n' ' ')
[ "$order" = "1old 1new 2new 2old " ] || fail "the runs did not alternate: $order"
echo "$out" | grep -q "(medians of 2 rounds)" || fail "no word of the medians"

msg=$(sh "$script" "$build" 2>&1); status=$?
[ $status -eq 2 ] && echo "$msg" | grep -q "^usage:" || fail "one build accepted (status $status): $msg"
empty=$(mktemp -d)
msg=$(sh "$script" "$empty" "$build" 2>&1); status=$?
rmdir "$empty"
[ $status -eq 1 ] && echo "$msg" | grep -q "^bench-compare: no quorvex-frames in $empty$" ||
    fail "a folder without the frame tool accepted (status $status): $msg"
msg=$(ROUNDS=x sh "$script" "$build" "$build" 2>&1); status=$?
[ $status -eq 2 ] && echo "$msg" | grep -q "ROUNDS must be a whole number" ||
    fail "ROUNDS=x accepted (status $status): $msg"
echo "bench_compare_test: passed"
