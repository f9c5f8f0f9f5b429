#!/usr/bin/env bash
# fixrec's wall time against its floor, "calls only" (calls_only.cpp: its
# own reads and writes with nothing between them), on 200 MB of
# bench/corpus.py's cobol and mixed corpora at W=80 and W=4, to /dev/null
# and to a file on tmpfs. Beside each ratio stand the two A/A pairs,
# fixrec against itself and the floor against itself, which show how far
# pairs spread when nothing differs. Every pair runs its two programs in
# turn on one processor, the order swapped from pair to pair
# (bench/paired.py), the timer on a processor of its own; each figure is
# the median of the pairs' ratios with their interquartile range, and the
# median times of fixrec and of the floor.
#
#   bench/floor.sh FIXREC...
#
# Each FIXREC is a built fixrec; given several (a build of an older commit
# first), their rows stand one after the other. Corpora in $BENCH_DIR
# (default /tmp/fixrec-bench, which should be tmpfs: the tmpfs output goes
# there too), $BENCH_PAIRS pairs a figure (default 21), the programs
# pinned to processor $BENCH_CPU (default 2), the timer to
# $BENCH_TIMER_CPU (default the next one). Needs python3 and g++.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${BENCH_DIR:-/tmp/fixrec-bench}
pairs=${BENCH_PAIRS:-21}
cpu=${BENCH_CPU:-2}
timer=${BENCH_TIMER_CPU:-$(((cpu + 1) % $(nproc)))}
[ $# -gt 0 ] || { echo "usage: bench/floor.sh FIXREC..." >&2; exit 2; }

"$here/../scripts/need-packages.sh" python3 g++
mkdir -p "$dir"
g++ -O2 -o "$dir/calls_only" "$here/calls_only.cpp"
. "$here/corpora.sh"
corpus cobol200 cobol 200
corpus mixed200 mixed 200

ratio() {  # json: "median (q1-q3)"
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print("%.3f (%.3f-%.3f)" % (d["median"], d["q1"], d["q3"]))' "$1"
}
paired() {  # out.json 'command a' 'command b'
  taskset -c "$timer" python3 "$here/paired.py" --cpu "$cpu" "$pairs" "$@"
}
row() { printf '%-28s %-8s %-3s %-5s %-20s %-20s %-20s %s\n' "$@"; }
echo "programs on processor $cpu, the timer on $timer, $pairs pairs a figure"
row fixrec corpus W sink "fixrec / floor" "fixrec / itself" "floor / itself" "median s fixrec, floor"
for fixrec in "$@"; do
  for c in cobol mixed; do
    in=$dir/${c}200
    for w in 80 4; do
      read -r records wire < <("$fixrec" "$w" < "$in" | wc -lc)
      floor="exec $dir/calls_only $((wire - records)) $wire < $in"
      for sink in null tmpfs; do
        case $sink in
          null) to="> /dev/null" ;;
          tmpfs) to="> $dir/floor.out" ;;
        esac
        mine="exec $fixrec $w < $in $to"
        paired "$dir/floor-ratio.json" "$mine" "$floor $to"
        paired "$dir/floor-fixrec.json" "$mine" "$mine"
        paired "$dir/floor-floor.json" "$floor $to" "$floor $to"
        times=$(python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print("%.3f %.3f" % (d["a_median"], d["b_median"]))' "$dir/floor-ratio.json")
        row "$(basename "$(dirname "$fixrec")")/$(basename "$fixrec")" "$c" "$w" "$sink" \
          "$(ratio "$dir/floor-ratio.json")" "$(ratio "$dir/floor-fixrec.json")" "$(ratio "$dir/floor-floor.json")" "$times"
      done
    done
  done
done
rm -f "$dir/floor.out"
