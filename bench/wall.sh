#!/usr/bin/env bash
# fixrec's wall time against its floor, "calls only" (calls_only.cpp: its
# own reads and writes with nothing between them), and against mawk's
# fastest form (peers/mawk.sh), at W=80 and W=4 on the mixed corpus, to
# tmpfs, to /dev/null, to a pipe whose reader (cat) shares the writer's
# processor and to one whose reader has a processor of its own; beside
# each, the same program against itself, which shows how far pairs spread
# when nothing differs. Every pair runs pinned to one processor, the two
# in turn, the order swapped from pair to pair (bench/paired.py); the
# figures are the median of the pairs' ratios and their interquartile
# range.
#
#   bench/wall.sh FIXREC...
#
# Each FIXREC is a built fixrec; given several (a build of an older commit
# first), their rows stand one after the other. Corpora in $BENCH_DIR
# (default /tmp/fixrec-bench, which should be tmpfs: the tmpfs output goes
# there too), $BENCH_PAIRS pairs a figure (default 21), pinned to
# processor $BENCH_CPU (default 2), the own processor of a pipe's reader
# $BENCH_READER_CPU (default the next one). Needs python3, g++ and mawk.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${BENCH_DIR:-/tmp/fixrec-bench}
pairs=${BENCH_PAIRS:-21}
cpu=${BENCH_CPU:-2}
reader=${BENCH_READER_CPU:-$(((cpu + 1) % $(nproc)))}
[ $# -gt 0 ] || { echo "usage: bench/wall.sh FIXREC..." >&2; exit 2; }

"$here/../scripts/need-packages.sh" python3 g++ mawk
mkdir -p "$dir"
g++ -O2 -o "$dir/calls_only" "$here/calls_only.cpp"
. "$here/corpora.sh"
corpus mixed200 mixed 200
in=$dir/mixed200

ratio() {  # json: "median (q1-q3)"
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print("%.3f (%.3f-%.3f)" % (d["median"], d["q1"], d["q3"]))' "$1"
}
row() { printf '%-28s %-3s %-10s %-22s %-22s %-22s %s\n' "$@"; }
row fixrec W sink "fixrec / calls only" "fixrec / mawk" "fixrec / itself" "median s fixrec, calls only, mawk"
for fixrec in "$@"; do
  for w in 80 4; do
    read -r records wire < <("$fixrec" "$w" < "$in" | wc -lc)
    calls="exec $dir/calls_only $((wire - records)) $wire < $in"
    for sink in tmpfs null pipe pipe-apart; do
      case $sink in
        tmpfs) to="> $dir/wall.out" ;;
        null) to="> /dev/null" ;;
        pipe) to="| cat > /dev/null" ;;
        pipe-apart) to="| taskset -c $reader cat > /dev/null" ;;
      esac
      mine="exec $fixrec $w < $in $to"
      taskset -c "$cpu" python3 "$here/paired.py" "$pairs" "$dir/wall-calls.json" "$mine" "$calls $to"
      taskset -c "$cpu" python3 "$here/paired.py" "$pairs" "$dir/wall-mawk.json" "$mine" "exec $here/peers/mawk.sh $w < $in $to"
      taskset -c "$cpu" python3 "$here/paired.py" "$pairs" "$dir/wall-self.json" "$mine" "$mine"
      times=$(python3 -c 'import json, sys; a, b = (json.load(open(f)) for f in sys.argv[1:]); print("%.3f %.3f %.3f" % (a["a_median"], a["b_median"], b["b_median"]))' "$dir/wall-calls.json" "$dir/wall-mawk.json")
      row "$(basename "$(dirname "$fixrec")")/$(basename "$fixrec")" "$w" "$sink" \
        "$(ratio "$dir/wall-calls.json")" "$(ratio "$dir/wall-mawk.json")" "$(ratio "$dir/wall-self.json")" "$times"
    done
  done
done
rm -f "$dir/wall.out"
