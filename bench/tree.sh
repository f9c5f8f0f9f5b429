#!/usr/bin/env bash
# A whole tree in one call: fixrec-check --convert over a generated tree
# of source files (bench/tree.py), against fixrec-check alone on the same
# files and against the loop of one fixrec-check and one fixrec per file
# that it replaces, beside the floor of writing the same record files and
# nothing else; then its peak memory on a tree of 100,000 files.
#
#   bench/tree.sh [FIXREC FIXREC_CHECK]   both default to a fresh Release build
#
# Times are the median of $BENCH_ROUNDS rounds (default 5; the loop, far
# slower, 1), pinned to processor $BENCH_CPU (default the last one). The
# trees go to $BENCH_DIR (default /tmp/fixrec-tree), about 12 MB and
# 250 MB (its files are short); tmpfs gives the steadiest figures. Needs python3 and GNU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
dir=${BENCH_DIR:-/tmp/fixrec-tree}
rounds=${BENCH_ROUNDS:-5}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
files=${BENCH_FILES:-800}
many=${BENCH_MANY:-100000}

"$top/scripts/need-packages.sh" python3 time

. "$here/programs.sh"
programs "$@"

mkdir -p "$dir"
cd "$dir"
[ -d "src$files" ] || python3 "$here/tree.py" "src$files" "$files"
names=(--name '*.cbl' --name '*.cob' --name '*.cpy')

# The median wall time of a command, in seconds, over n rounds.
median() {  # n command
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    local start end
    start=$(date +%s%N)
    taskset -c "$cpu" sh -c "$1" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e6 }'
}

echo "== $files files: $(du -sh "src$files" | cut -f1), on processor $cpu"
"$check" 80 "${names[@]}" --summary "src$files" | tail -n 1 || true
rm -rf out
alone=$(median "$rounds" "$check 80 ${names[*]@Q} src$files")
convert=$(median "$rounds" "rm -rf out && $check 80 ${names[*]@Q} --convert out src$files")
# The loop it replaces: each file checked, and converted when clean.
loop="rm -rf loop && find src$files -type f \\( -iname '*.cbl' -o -iname '*.cob' -o -iname '*.cpy' \\) | sort |
  while read -r f; do o=loop/\${f#src$files/}.rec; mkdir -p \"\${o%/*}\";
    $check 80 \"\$f\" > /dev/null && $fixrec 80 < \"\$f\" > \"\$o\"; done; true"
per_file=$(median 1 "$loop")
printf 'fixrec-check alone        %8.4f s\n' "$alone"
awk -v a="$convert" -v b="$alone" 'BEGIN { printf "fixrec-check --convert    %8.4f s  (%.2f x alone)\n", a, a / b }'
awk -v a="$per_file" -v b="$convert" 'BEGIN { printf "per-file loop             %8.4f s  (%.1f x --convert)\n", a, a / b }'
# The floor that no conversion goes below: the same record files written
# again, each under its partial name and renamed, and an old one removed
# for each held-back file, from Python, whose own cost is a few
# microseconds a call.
floor=$(taskset -c "$cpu" python3 - out "$rounds" "$files" <<'PY'
import os, shutil, statistics, sys, time
out, rounds, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
recs = []
for folder, _, names in os.walk(out):
    recs += [(os.path.join(folder, n), os.path.getsize(os.path.join(folder, n))) for n in names]
times = []
for _ in range(rounds):
    shutil.rmtree("floor", ignore_errors=True)
    for folder, _, _ in os.walk(out):
        os.makedirs(os.path.join("floor", os.path.relpath(folder, out)), exist_ok=True)
    start = time.perf_counter()
    for path, size in recs:
        name = os.path.join("floor", os.path.relpath(path, out))
        fd = os.open(name + ".partial", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        os.write(fd, b" " * size)
        os.close(fd)
        os.rename(name + ".partial", name)
    for i in range(files - len(recs)):
        try:
            os.unlink(os.path.join("floor", "held%d.rec" % i))
        except FileNotFoundError:
            pass
    times.append(time.perf_counter() - start)
print("%.4f" % statistics.median(times))
PY
)
awk -v a="$floor" -v b="$alone" 'BEGIN { printf "writing the records alone  %8.4f s  (alone + this: %.2f x alone)\n", a, (a + b) / b }'
sums() { (cd "$1" && find . -type f -exec md5sum {} + | sort -k 2); }
if [ "$(sums out)" = "$(sums loop)" ]; then
  echo "the loop's records and --convert's are the same files, byte for byte"
else
  echo "the loop's records and --convert's differ"
  exit 1
fi

echo "== peak memory, $many files"
[ -d "src$many" ] || python3 "$here/tree.py" "src$many" "$many" 1 60
rm -rf out
for n in "$files" "$many"; do
  /usr/bin/time -f "$n files: peak resident %M KiB, %e s" "$check" 80 "${names[@]}" --convert out "src$n" > /dev/null || true
  rm -rf out
done
