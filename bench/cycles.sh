#!/usr/bin/env bash
# fixrec's user cycles above its floor: perf stat's cycles:u (and
# instructions:u and branch-misses:u) of fixrec and of "calls only"
# (calls_only.cpp: the same reads and writes, nothing between them) on
# the same input, and the share of fixrec's cycles above the floor's,
# (fixrec - floor) / fixrec; beside them, counts that come out the same
# on every run: instructions per input byte (callgrind) and simulated
# mispredictions per line (cachegrind: conditional and indirect, divided
# by the corpus's LFs), as bench/work.sh counts them. On 20 MB of each of
# bench/corpus.py's mixed, tabbed, source, indented and cobol corpora, at
# W=80 and W=4 (the cobol lines at W=72 too, their columns before the
# identification area), output to /dev/null and to a file on tmpfs.
#
#   bench/cycles.sh [SOURCE...]
#
# Each SOURCE is a source tree or a commit of this repository, as for
# bench/work.sh (the default is this tree), built Release with SSE2, the
# default build; given several, their rows stand side by side, so that
#   bench/cycles.sh 9a657ac HEAD
# shows an older commit beside today's. Every build's output is checked
# against the first's on every shape.
#
# Each figure is the median of $BENCH_ROUNDS rounds (default 21) with its
# quartiles; a round runs fixrec and the floor one after the other under
# perf stat, the order swapped from round to round, both pinned to
# processor $BENCH_CPU (default 2). The share is each round's, then their
# median. $BENCH_EVENTS replaces the events (perf stat -e's list, its
# first the one the share is of), e.g. task-clock where the processor
# has no counters to give. Where perf cannot count cycles (not installed,
# perf_event_paranoid above 2, no counters in a virtual machine), it says
# so in one line and gives the counts alone.
#
# Builds and sources go to $BENCH_WORK (default build-work/ in this
# tree, shared with work.sh), corpora and the tmpfs output to $BENCH_DIR
# (default /tmp/fixrec-bench, which should be tmpfs), the rounds to
# $BENCH_WORK/cycles.tsv; $BENCH_JOBS valgrind runs at a time (default the
# processors' count). Needs cmake, g++, valgrind, python3 and perf
# (linux-perf).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
work=${BENCH_WORK:-$top/build-work}
dir=${BENCH_DIR:-/tmp/fixrec-bench}
jobs=${BENCH_JOBS:-$(nproc)}
rounds=${BENCH_ROUNDS:-21}
cpu=${BENCH_CPU:-2}
events=${BENCH_EVENTS:-cycles:u,instructions:u,branch-misses:u}
corpora="mixed tabbed source indented cobol"
widths() {  # the widths each corpus is run at
  case $1 in
    cobol) echo 80 72 4 ;;
    *) echo 80 4 ;;
  esac
}

"$top/scripts/need-packages.sh" cmake g++ valgrind python3 linux-perf

mkdir -p "$work" "$dir"
work=$(realpath "$work")
dir=$(realpath "$dir")
. "$here/sources.sh"
take_sources "$@"

echo "== building for: $(for s in "${sources[@]}"; do printf '%s ' "${s%% *}"; done)"
programs=()  # "LABEL PROGRAM"
for s in "${sources[@]}"; do
  label=${s%% *} tree=${s#* }
  bdir=$work/$(basename "$tree")-sse2
  build_fixrec "$label" "$tree" "$bdir"
  programs+=("$label $bdir/fixrec")
done
floor=$work/calls_only
g++ -O2 -o "$floor" "$here/calls_only.cpp"

. "$here/corpora.sh"
for c in $corpora; do corpus "${c}20" "$c" 20; done

# The floor's arguments for each shape, from the first build's output,
# which every other build's must equal.
echo "== checking that every build writes the same bytes"
declare -A calls
for c in $corpora; do
  for w in $(widths "$c"); do
    first=
    for p in "${programs[@]}"; do
      read -r label prog <<<"$p"
      sum=$("$prog" "$w" < "$dir/${c}20" | md5sum)
      if [ -z "$first" ]; then
        first="${sum%% *} $label"
        read -r records wire < <("$prog" "$w" < "$dir/${c}20" | wc -lc)
        calls[$c $w]="$((wire - records)) $wire"
      elif [ "${first%% *}" != "${sum%% *}" ]; then
        echo "cycles.sh: $label writes other bytes than ${first#* } for W=$w on $c" >&2
        exit 1
      fi
    done
  done
done

echo "== counting under valgrind ($jobs at a time)"
. "$here/counts.sh"
runs=$work/cycles-runs
rm -rf "$runs" && mkdir -p "$runs"
# The floor's instructions, whatever the source; then each build's counts.
for c in $corpora; do
  for w in $(widths "$c"); do
    # shellcheck disable=SC2086
    printf '%s\0' callgrind "$runs/floor.$c.$w.callgrind" "$dir/${c}20" "$floor" ${calls[$c $w]}
  done
done | xargs -0 -n 6 -P "$jobs" bash -c 'count "$@"' count
for c in $corpora; do
  for w in $(widths "$c"); do
    for p in "${programs[@]}"; do
      read -r label prog <<<"$p"
      for tool in callgrind cachegrind; do
        printf '%s\0' "$tool" "$runs/$label.$c.$w.$tool" "$dir/${c}20" "$prog" "$w"
      done
    done
  done
done | xargs -0 -n 5 -P "$jobs" bash -c 'count "$@"' count
{
  printf 'source\tcorpus\twidth\tbytes\tlines\tinstructions\tmispredictions\tfloor\n'
  for c in $corpora; do
    bytes=$(stat -c %s "$dir/${c}20")
    lines=$(tr -cd '\n' < "$dir/${c}20" | wc -c)
    for w in $(widths "$c"); do
      for p in "${programs[@]}"; do
        read -r label _ <<<"$p"
        b=$runs/$label.$c.$w
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$c" "$w" "$bytes" "$lines" \
          "$(cat "$b.callgrind")" "$(cat "$b.cachegrind")" "$(cat "$runs/floor.$c.$w.callgrind")"
      done
    done
  done
} > "$work/counts.tsv"

# Whether perf counts the first event here; if not, why, in one line.
perf_refusal() {
  local paranoid out
  command -v perf >/dev/null || { echo "perf is not installed"; return; }
  paranoid=$(cat /proc/sys/kernel/perf_event_paranoid 2>/dev/null || echo "?")
  if ! out=$(perf stat -x, -e "$events" -- true 2>&1 >/dev/null); then
    echo "perf stat fails here (perf_event_paranoid $paranoid): $(tail -n 1 <<<"$out")"
  elif [ "$paranoid" != "?" ] && [ "$paranoid" -gt 2 ]; then
    echo "perf_event_paranoid is $paranoid: perf stat counts a user's own programs at 2 or less"
  elif grep -q "^<not [a-z]*>,[^,]*,${events%%,*}," <<<"$out"; then
    echo "no ${events%%,*} counter here (a virtual machine without the processor's counters?)"
  fi
}
refusal=$(perf_refusal)
cycles=$work/cycles.tsv
printf 'source\tcorpus\twidth\tsink\tround\tprogram\tevent\tvalue\n' > "$cycles"
if [ -n "$refusal" ]; then
  echo "== no cycles: $refusal; the counts alone"
else
  echo "== $rounds rounds of fixrec and the floor under perf stat ($events), on processor $cpu"
  stat=$work/cycles-stat
  # One run under perf stat, its counts appended to $cycles.
  one() {  # label corpus width sink round program command...
    local head="$1	$2	$3	$4	$5	$6" c=$2 sink=$4
    shift 6
    local to=/dev/null
    [ "$sink" = tmpfs ] && to=$dir/cycles.out
    taskset -c "$cpu" perf stat -x, -e "$events" -o "$stat" -- "$@" < "$dir/${c}20" > "$to"
    awk -F, -v head="$head" '/^[0-9.]+,/ { print head "\t" $3 ($2 == "" ? "" : " (" $2 ")") "\t" $1 }' "$stat" >> "$cycles"
  }
  for c in $corpora; do
    for w in $(widths "$c"); do
      for sink in null tmpfs; do
        for p in "${programs[@]}"; do
          read -r label prog <<<"$p"
          # shellcheck disable=SC2086
          for ((r = 0; r <= rounds; r++)); do  # round 0 is not counted
            if ((r % 2)); then
              one "$label" "$c" "$w" "$sink" "$r" fixrec "$prog" "$w"
              one "$label" "$c" "$w" "$sink" "$r" floor "$floor" ${calls[$c $w]}
            else
              one "$label" "$c" "$w" "$sink" "$r" floor "$floor" ${calls[$c $w]}
              one "$label" "$c" "$w" "$sink" "$r" fixrec "$prog" "$w"
            fi
          done
        done
      done
    done
  done
  rm -f "$dir/cycles.out" "$stat"
fi

python3 - "$work/counts.tsv" "$cycles" <<'PY'
import csv, statistics, sys
counts = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
rounds = [r for r in csv.DictReader(open(sys.argv[2]), delimiter="\t") if r["round"] != "0"]


def spread(values):
    values = sorted(values)
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4)
    return statistics.median(values), q1, q3


def big(v):
    return f"{v / 1e6:.1f}M" if v >= 1e5 else f"{v:.3g}"


def show(head, body):
    size = [max(len(x[i]) for x in [head] + body) for i in range(len(head))]
    for line in [head] + body:
        print("  ".join(x.ljust(size[i]) if i < 4 else x.rjust(size[i]) for i, x in enumerate(line)))
    print()


count = {(r["source"], r["corpus"], r["width"]): r for r in counts}
print()
print("instructions per input byte (callgrind), fixrec's and the floor's; fixrec's mispredictions per line")
print("(cachegrind); 20 MB of each corpus")
body = []
for (s, c, w), r in count.items():
    n, lines = int(r["bytes"]), int(r["lines"])
    body.append([s, c, w, "", f"{int(r['instructions']) / n:.3f}", f"{int(r['floor']) / n:.3f}",
                 f"{int(r['mispredictions']) / lines:.3f}"])
show(["source", "corpus", "W", "", "instr/B", "floor instr/B", "mispr/line"], body)

if rounds:
    values = {}
    for r in rounds:
        values.setdefault((r["source"], r["corpus"], r["width"], r["sink"], r["round"]), {})[r["program"], r["event"]] = float(r["value"])
    events = list(dict.fromkeys(r["event"] for r in rounds))
    main = events[0]  # as perf names it, with its unit
    shapes = list(dict.fromkeys(k[:4] for k in values))
    print(f"perf stat, medians of {len(set(r['round'] for r in rounds))} pinned rounds [quartiles]; above floor:"
          f" (fixrec - floor) / fixrec of {main}, each round's")
    head = ["source", "corpus", "W", "sink", f"fixrec {main}", f"floor {main}", "above floor"]
    head += [f"fixrec {e}" for e in events[1:]] + [f"floor {e}" for e in events[1:]]
    body = []
    for shape in shapes:
        got = [v for k, v in values.items() if k[:4] == shape and ("fixrec", main) in v and ("floor", main) in v]
        line = list(shape)
        for who in ("fixrec", "floor"):
            m, q1, q3 = spread([v[who, main] for v in got])
            line.append(f"{big(m)} [{big(q1)}, {big(q3)}]")
        m, q1, q3 = spread([(v["fixrec", main] - v["floor", main]) / v["fixrec", main] for v in got])
        line.append(f"{m:.3f} [{q1:.3f}, {q3:.3f}]")
        for who in ("fixrec", "floor"):
            for e in events[1:]:
                line.append(big(spread([v[who, e] for v in got if (who, e) in v])[0]))
        body.append(line)
    show(head, body)
PY
