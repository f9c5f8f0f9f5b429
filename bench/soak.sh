#!/usr/bin/env bash
# Soak: GIGABYTES of text (default 10) through fixrec in a pipe, the output
# checked against the reference by a streaming checksum, and fixrec's
# resident memory sampled every second.
#
#   bench/soak.sh [FIXREC] [GIGABYTES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
dir=${BENCH_DIR:-/tmp/fixrec-bench}
fixrec=${1:-}
gigabytes=${2:-10}
if [ -z "$fixrec" ]; then
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" >/dev/null
  fixrec=$top/build-bench/fixrec
fi
mkdir -p "$dir"
in=$dir/mixed200
[ -s "$in" ] || python3 "$here/corpus.py" mixed 200 > "$in"
[ -s "$dir/mixed200.ref" ] || python3 "$here/reference.py" 80 < "$in" > "$dir/mixed200.ref"
times=$(( gigabytes * 1000 / 200 ))

# The corpus ends with a whole line, so the output of n copies is n copies
# of its output.
want=$(for _ in $(seq "$times"); do cat "$dir/mixed200.ref"; done | md5sum | cut -d' ' -f1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/in" "$work/out"
(for _ in $(seq "$times"); do cat "$in"; done) > "$work/in" &
md5sum < "$work/out" | cut -d' ' -f1 > "$work/sum" &
start=$(date +%s.%N)
"$fixrec" 80 < "$work/in" > "$work/out" &
pid=$!
: > "$work/rss"
while kill -0 "$pid" 2>/dev/null; do
  awk '/^(VmRSS|VmHWM):/ { printf "%s ", $2 } END { print "" }' "/proc/$pid/status" 2>/dev/null >> "$work/rss" || true
  sleep 1
done
wait "$pid" && status=0 || status=$?
end=$(date +%s.%N)
wait
got=$(cat "$work/sum")

python3 - "$work/rss" "$start" "$end" "$(( times * $(stat -c %s "$in") ))" "$status" "$got" "$want" <<'PY'
import sys
rss = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if len(l.split()) == 2]
start, end, nbytes, status, got, want = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7]
secs = end - start
print(f"input: {nbytes / 1e9:.1f} GB in {secs:.1f} s ({nbytes / secs / 1e6:.0f} MB/s), exit status {status}")
print(f"output checksum: {'matches the reference' if got == want else 'DIFFERS from the reference'}")
if rss:
    print(f"resident memory over {len(rss)} samples: {min(r for r, _ in rss)}-{max(r for r, _ in rss)} KiB, "
          f"peak {max(h for _, h in rss)} KiB")
sys.exit(0 if got == want and status == 0 else 1)
PY
