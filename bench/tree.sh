#!/usr/bin/env bash
# A whole tree in one call: fixrec-check --convert over a generated tree
# of source files (bench/tree.py), against fixrec-check alone on the same
# files and against the loop of one fixrec-check and one fixrec per file
# that it replaces; then its peak memory on a tree of 100,000 files.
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

fixrec=${1:-}
check=${2:-}
if [ -z "$fixrec" ] || [ -z "$check" ]; then
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" --target fixrec fixrec-check >/dev/null
  fixrec=$top/build-bench/fixrec
  check=$top/build-bench/fixrec-check
fi
fixrec=$(realpath "$fixrec")
check=$(realpath "$check")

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
