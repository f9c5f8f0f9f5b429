#!/usr/bin/env bash
# fixrec's own work, in counts that come out the same on every run:
# instructions per input byte (callgrind) and simulated mispredictions per
# line (cachegrind's branch simulation: conditional and indirect, divided
# by the corpus's LFs), beside the targets set for them. Its reads and
# writes are fixed by its rules; what it does between them is what these
# count.
#
#   bench/work.sh [SOURCE...]
#
# Each SOURCE is a source tree (a directory) or a commit of this
# repository (b5e788c, HEAD, main~3); the default is this script's own
# tree. Given several, the figures stand side by side, so that
#   bench/work.sh b5e788c HEAD
# shows a change against the figures of that commit. A commit is taken
# with git archive: its own bench/ plays no part.
#
# Builds, Release without tests, for each source: SSE2 on x86-64 (the
# default build), the plain classifier on x86-64, and 32-bit x86 Linux
# (cmake/linux-i686.cmake), which is how the x86 Windows build's core is
# measured: the plain classifier forced (which finds lines by scanning
# their bytes; the build as it is on a processor without SSE2 makes every
# block's bits with the plain kernel instead, which this does not measure),
# and the build as it is, which chooses SSE2 at run time (in a tree from
# before that choice, SSE2 chosen when compiling, -msse2, the nearest).
# Figures on bench/corpus.py's mixed lines and 3,000-byte lines, 20 MB
# each, at W=80 and W=4, and the SSE2 build across widths from 1 to
# 10,000, where instructions per byte should not fall as W grows. Every
# build's output is checked against every other's first, on every shape.
# callgrind counts each byte that a rep-prefixed store sets as an
# instruction: the C library's memset pads wide records with one, so
# figures at W=4096 and 10,000 are mostly that count.
#
# Builds and sources go to $BENCH_WORK (default build-work/ in this
# tree), corpora to $BENCH_DIR (default /tmp/fixrec-bench, 40 MB), the
# results to $BENCH_WORK/results.tsv; $BENCH_JOBS valgrind runs at a time
# (default the processors' count). Needs cmake, g++, g++-i686-linux-gnu,
# the 32-bit C library, valgrind and python3; it says what it installs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
work=${BENCH_WORK:-$top/build-work}
dir=${BENCH_DIR:-/tmp/fixrec-bench}
jobs=${BENCH_JOBS:-$(nproc)}
widths="1 16 17 64 80 128 255 256 257 512 1000 4096 10000"

"$top/scripts/need-packages.sh" cmake g++ g++-i686-linux-gnu libc6:i386 libgcc-s1:i386 valgrind python3

mkdir -p "$work" "$dir"
work=$(realpath "$work")

. "$here/sources.sh"
take_sources "$@"

builds="sse2 plain i686 i686-sse2"
i686_flags="-DCMAKE_TOOLCHAIN_FILE=$top/cmake/linux-i686.cmake -DFIXREC_STATIC=OFF"
build_flags() {  # build tree
  case $1 in
    sse2) ;;
    plain) echo -DFIXREC_PLAIN_CLASSIFY=ON ;;
    i686) echo "$i686_flags" -DFIXREC_PLAIN_CLASSIFY=ON ;;
    # SSE2 chosen at run time, or, in a tree from before that choice, SSE2
    # chosen when compiling, the nearest to it.
    i686-sse2)
      if [ -f "$2/src/classify_x86_32.cpp" ] || [ -f "$2/src/core/simd/classify_x86_32.cpp" ]; then echo "$i686_flags"; else echo "$i686_flags" -DCMAKE_CXX_FLAGS=-msse2; fi ;;
  esac
}
echo "== building ($builds) for: $(for s in "${sources[@]}"; do printf '%s ' "${s%% *}"; done)"
programs=()  # "LABEL BUILD PROGRAM"
for s in "${sources[@]}"; do
  label=${s%% *} tree=${s#* }
  for b in $builds; do
    bdir=$work/$(basename "$tree")-$b
    # shellcheck disable=SC2046
    build_fixrec "$label" "$tree" "$bdir" $(build_flags "$b" "$tree")
    programs+=("$label $b $bdir/fixrec")
  done
done

. "$here/corpora.sh"
corpus mixed20 mixed 20
corpus lines3000-20 lines3000 20

# The shapes, "CORPUS WIDTH", each build's, the SSE2 build's with the sweep.
shapes() {  # build
  echo "mixed20 80"; echo "mixed20 4"; echo "lines3000-20 80"
  if [ "$1" = sse2 ]; then
    for w in $widths; do [ "$w" = 80 ] || echo "mixed20 $w"; done
  fi
}

echo "== checking that every build writes the same bytes"
declare -A first
for p in "${programs[@]}"; do
  read -r label b prog <<<"$p"
  while read -r c w; do
    sum=$("$prog" "$w" < "$dir/$c" | md5sum)
    key="$c $w"
    if [ -z "${first[$key]:-}" ]; then
      first[$key]="$sum $label $b"
    elif [ "${first[$key]%% *}" != "${sum%% *}" ]; then
      read -r _ _ l0 b0 <<<"${first[$key]}"
      echo "work.sh: $label $b writes other bytes than $l0 $b0 for W=$w on $c" >&2
      exit 1
    fi
  done < <(shapes "$b")
done

echo "== counting ($jobs at a time)"
runs=$work/runs
rm -rf "$runs" && mkdir -p "$runs"
. "$here/counts.sh"
n=0
for p in "${programs[@]}"; do
  read -r label b prog <<<"$p"
  while read -r c w; do
    for tool in callgrind cachegrind; do
      printf '%s\0%s\0%s\0%s\0%s\0' "$tool" "$runs/$n.$tool" "$dir/$c" "$prog" "$w"
    done
    echo "$label	$b	$c	$w	$runs/$n" >> "$runs/index"
    n=$((n + 1))
  done < <(shapes "$b")
done | xargs -0 -n 5 -P "$jobs" bash -c 'count "$@"' count

{
  printf 'source\tbuild\tcorpus\twidth\tbytes\tlines\tinstructions\tmispredictions\n'
  declare -A bytes lines
  for c in mixed20 lines3000-20; do
    bytes[$c]=$(stat -c %s "$dir/$c")
    lines[$c]=$(tr -cd '\n' < "$dir/$c" | wc -c)
  done
  while IFS=$'\t' read -r label b c w base; do
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$b" "$c" "$w" "${bytes[$c]}" "${lines[$c]}" \
      "$(cat "$base.callgrind")" "$(cat "$base.cachegrind")"
  done < "$runs/index"
} > "$work/results.tsv"

python3 - "$work/results.tsv" "$widths" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
widths = [int(w) for w in sys.argv[2].split()]
sources = list(dict.fromkeys(r["source"] for r in rows))
fig = {}
for r in rows:
    fig[r["source"], r["build"], r["corpus"], int(r["width"])] = (
        int(r["instructions"]) / int(r["bytes"]), int(r["mispredictions"]) / int(r["lines"]))

builds = {"sse2": "SSE2, x86-64", "plain": "plain, x86-64", "i686": "32-bit x86, plain",
          "i686-sse2": "32-bit x86, SSE2 (1)"}
corpora = {"mixed20": "mixed", "lines3000-20": "3,000-byte lines"}
# The targets: (instructions per byte, mispredictions per line), None where it sets none.
targets = {
    ("sse2", "mixed20", 80): (1.6, 0.3), ("sse2", "mixed20", 4): (1.3, 0.25),
    ("sse2", "lines3000-20", 80): (0.65, None),
    ("plain", "mixed20", 80): (2.2, 1.45), ("plain", "mixed20", 4): (1.8, 1.45),
    ("i686", "mixed20", 80): (3.8, 1.5), ("i686", "mixed20", 4): (2.9, 1.5),
    ("i686-sse2", "mixed20", 80): (1.8, None), ("i686-sse2", "mixed20", 4): (1.5, None),
}


def cell(v, digits, limit):
    if v is None:
        return "-"
    mark = "" if limit is None else (" ok" if v <= limit else " >")
    return f"{v:.{digits}f}{mark}"


def target(limit):
    return "-" if limit is None else f"<= {limit:g}"


def table(title, keys, with_targets):
    head = ["build", "corpus", "W"]
    for s in sources:
        head += [f"{s} instr/B", "mispr/line"]
    if with_targets:
        head += ["target instr/B", "mispr/line"]
    body = []
    for b, c, w, extra in keys:
        ti, tm = targets.get((b, c, w), (None, None)) if with_targets else (None, None)
        line = [builds[b], corpora[c], str(w)]
        for s in sources:
            f = fig.get((s, b, c, w))
            line += [cell(f and f[0], 3, ti) + extra.get(s, ""), cell(f and f[1], 2, tm)]
        if with_targets:
            line += [target(ti), target(tm)]
        body.append(line)
    size = [max(len(x[i]) for x in [head] + body) for i in range(len(head))]
    print(title)
    for line in [head] + body:
        print("  ".join(x.ljust(size[i]) if i < 3 else x.rjust(size[i]) for i, x in enumerate(line)))
    print()


print()
keys = [(b, c, w, {}) for b in builds for c, w in (("mixed20", 80), ("mixed20", 4), ("lines3000-20", 80))]
table("Instructions per input byte (callgrind) and mispredictions per line (cachegrind), 20 MB each;"
      "\n'ok' meets the target, '>' misses it", keys, True)

sweep = []
for i, w in enumerate(widths):
    extra = {}
    for s in sources:
        if i > 0 and fig.get((s, "sse2", "mixed20", w)) and fig.get((s, "sse2", "mixed20", widths[i - 1])):
            if fig[s, "sse2", "mixed20", w][0] < fig[s, "sse2", "mixed20", widths[i - 1]][0]:
                extra[s] = " falls"
    sweep.append(("sse2", "mixed20", w, extra))
table("SSE2 across widths, mixed 20 MB; the target: instructions per byte do not fall as W grows"
      "\n('falls' marks a width that costs less per byte than the one before)", sweep, False)
print("(1) SSE2 chosen at run time, as the 32-bit Windows build does; for a tree from before that")
print("    choice, SSE2 chosen when compiling (-msse2), the nearest to it.")
PY
