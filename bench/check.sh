#!/usr/bin/env bash
# fixrec-check's figures beside fixrec's: its time as a ratio to fixrec's
# on the same corpus and width (the goal: checking 200 MB of mixed lines
# at W=80 takes at most a quarter of converting them), its instructions
# per byte under callgrind, and its peak resident memory on a line of
# 1 GiB (the goal: at most 4 MiB whatever the width and the line), with
# the findings on that line, which must be exactly the expected ones.
#
#   bench/check.sh [FIXREC FIXREC_CHECK]   both default to a fresh Release build
#
# Ratios come from pairs (bench/paired.py) pinned to one processor,
# $BENCH_CPU (default the last one), $BENCH_PAIRS pairs each (default
# 20): the median of the pairs' ratios and its quartiles. fixrec against
# itself and fixrec-check against itself come first: how far apart two
# runs of one program fall is the noise floor. Output goes to /dev/null,
# and on the mixed corpus at W=80 fixrec's also to a file in $BENCH_DIR.
# Corpora go to $BENCH_DIR (default /tmp/fixrec-bench), about 470 MB, and
# so does the 1 GiB line while it is measured; tmpfs gives the steadiest
# figures (BENCH_DIR=/dev/shm/fixrec-bench). Needs valgrind, python3 and
# GNU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
dir=${BENCH_DIR:-/tmp/fixrec-bench}
pairs=${BENCH_PAIRS:-20}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

"$top/scripts/need-packages.sh" valgrind python3 time

. "$here/programs.sh"
programs "$@"
mkdir -p "$dir"
. "$here/corpora.sh"
corpus mixed200 mixed 200
corpus mixed20 mixed 20
corpus short1 short 1
corpus newlines50 newlines 50
corpus long200 long 200

# Findings and exit status, as "COUNT STATUS".
findings() {  # width file
  local n status=0
  # Under pipefail, the pipeline's status is fixrec-check's.
  n=$("$check" "$1" "$2" | wc -l) || status=$?
  echo "$n $status"
}

# One pinned pair: A's time to B's.
pair() {  # key 'command A' 'command B'
  taskset -c "$cpu" python3 "$here/paired.py" "$pairs" "$dir/check-$1.json" "$2" "$3"
}
# Status 1, findings, is fixrec-check's success here.
checks() {  # width file
  echo "$check $1 $2 > /dev/null; [ \$? -le 1 ]"
}
echo "== pairs on processor $cpu ($pairs pairs each)"
m=$dir/mixed200
pair self-fixrec "exec $fixrec 80 < $m > /dev/null" "exec $fixrec 80 < $m > /dev/null"
pair self-check "$(checks 80 "$m")" "$(checks 80 "$m")"
pair mixed-80 "$(checks 80 "$m")" "exec $fixrec 80 < $m > /dev/null"
pair mixed-80-file "$(checks 80 "$m")" "exec $fixrec 80 < $m > $dir/check.out"
rm -f "$dir/check.out"
pair mixed-200 "$(checks 200 "$m")" "exec $fixrec 200 < $m > /dev/null"
for c in short1 newlines50 long200; do
  pair "$c-80" "$(checks 80 "$dir/$c")" "exec $fixrec 80 < $dir/$c > /dev/null"
done

echo "== callgrind"
instructions() {  # program width: instructions on the 20 MB corpus
  local cmd
  if [ "$1" = "$check" ]; then cmd=("$1" "$2" "$dir/mixed20"); else cmd=("$1" "$2"); fi
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" < "$dir/mixed20" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bytes20=$(stat -c %s "$dir/mixed20")
instr="$(instructions "$check" 80) $(instructions "$check" 200) $(instructions "$fixrec" 80) $(instructions "$fixrec" 200)"

echo "== a line of 1 GiB"
# One file, changed in place between the three shapes, so that no more
# than 1 GiB lies in $BENCH_DIR at once. Each shape's findings are
# checked word for word.
line=$dir/line1g
gib=$((1 << 30))
widest=2147483647
trap 'rm -f "$line"' EXIT
head -c "$gib" /dev/zero | tr '\0' x > "$line"
memory_rows=()
bad=0
measure() {  # shape width 'expected findings'
  local got status=0 peak secs
  got=$("$check" "$2" "$line") || status=$?
  local want_status=$(( ${#3} > 0 ? 1 : 0 ))
  if [ "$got" != "$3" ] || [ "$status" -ne "$want_status" ]; then
    echo "bench: fixrec-check $2 on the 1 GiB line ($1) gave status $status and" >&2
    printf '%s\n' "$got" >&2
    echo "  where it should give status $want_status and" >&2
    printf '%s\n' "$3" >&2
    bad=1
  fi
  read -r secs peak < <( { /usr/bin/time -f '%e %M' "$check" "$2" "$line" > /dev/null || true; } 2>&1 | tail -n 1)
  memory_rows+=("$1|$2|$peak|$secs|$status|$(printf '%s' "$got" | sed "s|^$line:||")")
}
unfinished="$line:1: last line has no LF: it is dropped; sed '\$a\\' adds one"
cut80="$line:1: line of $gib bytes is cut to 80"
measure "no LF" 80 "$unfinished"
measure "no LF" "$widest" "$unfinished"
printf '\n' >> "$line"
measure "LF" 80 "$cut80"
measure "LF" "$widest" ""
truncate -s "$gib" "$line"
printf '\r\n' >> "$line"
measure "CR LF" 80 "$cut80"
measure "CR LF" "$widest" ""
rm -f "$line"
peak_mixed=$( { /usr/bin/time -f %M "$check" 80 "$m" > /dev/null || true; } 2>&1 | tail -n 1)

counts=()
for c in mixed200:80 mixed200:200 short1:80 newlines50:80 long200:80; do
  read -r n status < <(findings "${c#*:}" "$dir/${c%:*}")
  counts+=("${c%:*}" "${c#*:}" "$n" "$status")
done

python3 - "$dir" "$bytes20" "$peak_mixed" "$instr" "${counts[*]}" "${memory_rows[@]}" <<'PY'
import json, sys
d, bytes20, peak_mixed, instr, counts, *memory = sys.argv[1:]
bytes20, peak_mixed = int(bytes20), int(peak_mixed)
check80, check200, fixrec80, fixrec200 = (int(x) / bytes20 for x in instr.split())
counts = counts.split()
found = {(counts[i], counts[i + 1]): (counts[i + 2], counts[i + 3]) for i in range(0, len(counts), 4)}

def pair(key):
    return json.load(open(f"{d}/check-{key}.json"))

print()
print("wall time, pinned pairs, output to /dev/null: median of the pairs' ratios [quartiles],")
print("then each side's median time")
rows = [("self-fixrec", "fixrec 80 < mixed 200 MB, against itself", None),
        ("self-check", "fixrec-check 80 mixed 200 MB, against itself", None),
        ("mixed-80", "fixrec-check 80 / fixrec 80, mixed 200 MB", ("mixed200", "80")),
        ("mixed-80-file", "the same, fixrec's output to a file in BENCH_DIR", ("mixed200", "80")),
        ("mixed-200", "fixrec-check 200 / fixrec 200, mixed 200 MB", ("mixed200", "200")),
        ("short1-80", "fixrec-check 80 / fixrec 80, short lines 1 MB", ("short1", "80")),
        ("newlines50-80", "fixrec-check 80 / fixrec 80, newlines 50 MB", ("newlines50", "80")),
        ("long200-80", "fixrec-check 80 / fixrec 80, 20-50 KB lines 200 MB", ("long200", "80"))]
print(f"{'':52}{'ratio':>7}{'quartiles':>16}{'A (s)':>9}{'B (s)':>9}{'findings':>10}{'status':>7}")
for key, label, corpus in rows:
    p = pair(key)
    n, status = found[corpus] if corpus else ("", "")
    print(f"{label:52}{p['median']:>7.3f}   [{p['q1']:.3f}, {p['q3']:.3f}]"
          f"{p['a_median']:>9.3f}{p['b_median']:>9.3f}{n:>10}{status:>7}")
ratio = pair("mixed-80")["median"]
print(f"goal, fixrec-check 80 at most 0.25 of fixrec 80 on mixed 200 MB: {'met' if ratio <= 0.25 else 'not met'} ({ratio:.3f})")
print()
print(f"instructions per input byte (callgrind, mixed 20 MB): fixrec-check {check80:.2f} at W=80,"
      f" {check200:.2f} at W=200; fixrec {fixrec80:.2f} at W=80, {fixrec200:.2f} at W=200")
print()
print(f"fixrec-check's peak resident memory: {peak_mixed} KiB on mixed 200 MB at W=80; on a line of 1 GiB of x:")
print(f"{'line end':10}{'width':>12}{'peak KiB':>10}{'time (s)':>10}{'status':>8}  findings")
worst = peak_mixed
for row in memory:
    shape, width, peak, secs, status, got = row.split("|", 5)
    worst = max(worst, int(peak))
    print(f"{shape:10}{width:>12}{peak:>10}{secs:>10}{status:>8}  {got or '(none)'}")
print(f"goal, at most 4096 KiB: {'met' if worst <= 4096 else 'not met'} (at most {worst} KiB)")
PY
exit "$bad"
