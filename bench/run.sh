#!/usr/bin/env bash
# Benchmarks fixrec against dd, mawk and perl on generated corpora, and
# against "calls only" (calls_only.cpp): fixrec's own system calls with
# nothing between them, the floor that its 512-byte reads and writes set.
# The peers' commands are in peers/, each checked against fixrec's output
# before it is timed.
#
#   bench/run.sh [FIXREC [FIXREC_CHECK]]
#
# FIXREC defaults to a fresh Release build, FIXREC_CHECK to the
# fixrec-check beside FIXREC; fixrec-check's figures (bench/check.sh) come
# last, and are left out when there is none.
#
# Needs hyperfine, mawk, perl, valgrind, python3 and g++; it says what it
# installs, and installs only when run as root. Corpora go to
# $BENCH_DIR (default /tmp/fixrec-bench), about 1.6 GB, and so does the
# output, unless a shape sends it elsewhere: to /dev/null, to a pipe, or to
# a file on disk in $BENCH_DISK (default /var/tmp), and for a while a line
# of 1 GiB for fixrec-check's memory. $BENCH_RUNS runs of each command
# (default 10), $BENCH_PAIRS pairs for fixrec's ratios to calls only and
# to mawk, and for fixrec-check's to fixrec (default 20).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
dir=${BENCH_DIR:-/tmp/fixrec-bench}
runs=${BENCH_RUNS:-10}
pairs=${BENCH_PAIRS:-20}
disk_out=${BENCH_DISK:-/var/tmp}/fixrec-bench-$$.out

"$top/scripts/need-packages.sh" hyperfine mawk perl valgrind python3 g++

fixrec=${1:-}
if [ -z "$fixrec" ]; then
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" >/dev/null
  fixrec=$top/build-bench/fixrec
fi
check=${2:-$(dirname "$fixrec")/fixrec-check}

mkdir -p "$dir"
g++ -O2 -o "$dir/calls_only" "$here/calls_only.cpp"
. "$here/corpora.sh"
corpus mixed200 mixed 200
corpus mixed20 mixed 20
corpus mixed1 mixed 1
corpus short1 short 1
corpus newlines50 newlines 50
corpus long200 long 200
[ -s "$dir/mixed1000" ] || for _ in 1 2 3 4 5; do cat "$dir/mixed200"; done > "$dir/mixed1000"

echo "== checking fixrec against the reference"
for c in "80 mixed200" "4 mixed200" "10000 short1" "1 newlines50" "80 long200"; do
  set -- $c
  a=$("$fixrec" "$1" < "$dir/$2" | md5sum)
  b=$(python3 "$here/reference.py" "$1" < "$dir/$2" | md5sum)
  if [ "$a" != "$b" ]; then
    echo "bench: fixrec $1 < $2 differs from the reference" >&2
    exit 1
  fi
  echo "fixrec $1 < $2: same"
done

out=$dir/out
peers=$here/peers
# Each peer once, before it is timed: a slip in its command must not go on
# to time something else. mawk and perl must write fixrec's bytes; dd
# bs=512 copies its input; dd conv=block writes a record of WIDTH bytes
# (at least 1) for each line, with no line end.
check_peers() {  # width corpus records
  local w=$1 in=$dir/$2 records=$3 p
  for p in mawk perl; do
    if ! cmp -s <("$peers/$p.sh" "$w" < "$in") <("$fixrec" "$w" < "$in"); then
      echo "bench: $p's output for W=$w on $2 differs from fixrec's" >&2
      exit 1
    fi
  done
  if ! cmp -s <(dd bs=512 < "$in" 2>/dev/null) "$in"; then
    echo "bench: dd bs=512 does not copy $2" >&2
    exit 1
  fi
  local size
  size=$("$peers/dd-block.sh" "$w" < "$in" | wc -c)
  if [ "$size" -ne $((records * (w > 0 ? w : 1))) ]; then
    echo "bench: dd conv=block wrote $size bytes for $records records of width $w on $2" >&2
    exit 1
  fi
}
# One shape: a width, a corpus, where the output goes: "> FILE", or
# "| cat > /dev/null" for a pipe.
shape() {  # label width corpus sink
  local w=$2 in=$dir/$3 sink=$4
  local records wire
  read -r records wire < <("$fixrec" "$w" < "$in" | wc -lc)
  check_peers "$w" "$3" "$records"
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$dir/$1.json" \
    -n fixrec "sh -c 'exec $fixrec $w < $in $sink'" \
    -n "calls only" "sh -c 'exec $dir/calls_only $((wire - records)) $wire < $in $sink'" \
    -n "dd bs=512" "sh -c 'exec dd bs=512 < $in 2>/dev/null $sink'" \
    -n mawk "sh -c 'exec $peers/mawk.sh $w < $in $sink'" \
    -n perl "sh -c 'exec $peers/perl.sh $w < $in $sink'" \
    -n "dd conv=block" "sh -c 'exec $peers/dd-block.sh $w < $in $sink'" \
    >/dev/null
  # fixrec against its floor and against mawk, in pairs: the ratio of two
  # runs made one after the other holds when the machine's speed drifts,
  # as it does between hyperfine's batches.
  python3 "$here/paired.py" "$pairs" "$dir/$1.calls.json" \
    "exec $fixrec $w < $in $sink" "exec $dir/calls_only $((wire - records)) $wire < $in $sink"
  python3 "$here/paired.py" "$pairs" "$dir/$1.mawk.json" \
    "exec $fixrec $w < $in $sink" "exec $peers/mawk.sh $w < $in $sink"
}
echo "== timing ($runs runs each, then $pairs pairs against calls only and mawk)"
shape mixed-80 80 mixed200 "> $out"
shape mixed-80-null 80 mixed200 "> /dev/null"
shape mixed-80-pipe 80 mixed200 "| cat > /dev/null"
shape mixed-80-disk 80 mixed200 "> $disk_out"
shape mixed-4 4 mixed200 "> $out"
shape short-10000 10000 short1 "> /dev/null"
shape newlines-1 1 newlines50 "> $out"
shape long-80 80 long200 "> /dev/null"
rm -f "$disk_out"

peak() {  # KiB of fixrec's peak resident memory on a corpus
  /usr/bin/time -f %M "$fixrec" 80 < "$dir/$1" 2>&1 >/dev/null | tail -n 1
}
instructions() {  # width: fixrec's instructions on the 20 MB corpus, under callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$fixrec" "$1" < "$dir/mixed20" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bytes=$(stat -c %s "$dir/mixed20")

python3 - "$dir" "$(instructions 80)" "$(instructions 4)" "$bytes" "$(peak mixed1)" "$(peak mixed1000)" <<'PY'
import json, statistics, sys
d, instr80, instr4, nbytes, peak1, peak1000 = sys.argv[1], *map(int, sys.argv[2:])
shapes = [("mixed-80", "mixed, W=80"), ("mixed-80-null", "mixed, W=80 (to /dev/null)"),
          ("mixed-80-pipe", "mixed, W=80 (to a pipe)"), ("mixed-80-disk", "mixed, W=80 (to a disk file)"),
          ("mixed-4", "mixed, W=4"), ("short-10000", "short lines, W=10000 (to /dev/null)"),
          ("newlines-1", "newlines only, W=1"), ("long-80", "20-50 KB lines, W=80 (to /dev/null)")]
names = ["fixrec", "calls only", "dd bs=512", "mawk", "perl", "dd conv=block"]
print()
print("wall time: fixrec against its floor (calls only) and mawk, medians of paired ratios;")
print("then medians of each command's runs as a ratio to dd bs=512")
print(f"{'shape':40}{'fixrec/calls':>14}{'fixrec/mawk':>13}" + "".join(f"{n:>15}" for n in names))
for key, label in shapes:
    res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(f"{d}/{key}.json"))["results"]}
    dd = res["dd bs=512"]
    cells = [f"{res[n] / dd:.2f}" if n != "dd bs=512" else f"{dd:.3f}s" for n in names]
    calls, mawk = (json.load(open(f"{d}/{key}.{peer}.json"))["median"] for peer in ("calls", "mawk"))
    print(f"{label:40}{calls:>14.2f}{mawk:>13.2f}"
          + "".join(f"{c:>15}" for c in cells))
print()
print(f"fixrec instructions per input byte (callgrind, mixed 20 MB): {instr80 / nbytes:.2f} at W=80, {instr4 / nbytes:.2f} at W=4")
print(f"fixrec peak resident memory: {peak1} KiB on 1 MB, {peak1000} KiB on 1 GB")
PY

if [ -x "$check" ]; then
  echo
  echo "== fixrec-check"
  BENCH_DIR=$dir BENCH_PAIRS=$pairs "$here/check.sh" "$fixrec" "$check"
else
  echo
  echo "no fixrec-check at $check: its figures are left out"
fi
