#!/usr/bin/env bash
# Whether two builds of fixrec leave the same traces on the bench corpora:
# the same output bytes (md5) and exit status at every width listed, and
# the same ordered sequence of reads and writes, with their sizes and
# results (strace), at a few. Prints one line per difference and a
# summary; status 1 when anything differs.
#
#   bench/same.sh OLD_FIXREC NEW_FIXREC
#
# Corpora as bench/run.sh makes them and those shaped like source, and the
# inputs of tests/cases.txt's cases, in $BENCH_DIR (default
# /tmp/fixrec-bench). And the extremes: W=2147483647 on two lines
# and on a line of 1 GiB, whose output (2 and 4 GiB) is summed as it
# comes, never stored. Needs strace and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${BENCH_DIR:-/tmp/fixrec-bench}
old=$1 new=$2
"$here/../scripts/need-packages.sh" strace python3
mkdir -p "$dir"
. "$here/corpora.sh"
corpus mixed20 mixed 20
corpus short1 short 1
corpus newlines50 newlines 50
corpus long200 long 200
corpus source20 source 20
corpus tabbed20 tabbed 20
corpus indented20 indented 20
corpus lines3000 lines3000 20
# The inputs of the case table's cases, hostile ones among them.
python3 "$here/case_inputs.py" "$here/../tests/cases.txt" "$dir/cases"

every="0 -3 1 4 15 16 17 33 80 255 256 257 1000 10239 10240 10241 60000"
# For corpora of short lines, whose records at the widest widths would
# come to tens of gigabytes.
narrow="0 -3 1 4 15 16 17 33 80 255 256 257 1000 10240"
runs=0 differ=0
# The output's md5 and the exit status.
trace_of() {  # program width corpus
  local status=0
  sum=$("$1" "$2" < "$dir/$3" | md5sum) || status=$?
  echo "$sum status ${PIPESTATUS[0]:-$status}"
}
compare() {  # what old-result new-result
  runs=$((runs + 1))
  [ "$2" = "$3" ] || { echo "differs: $1"; differ=$((differ + 1)); }
}
cases=$(cd "$dir" && ls cases | sed 's|^|cases/|')
shapes=("mixed20:$every" "short1:$every" "newlines50:0 1 4 80" "long200:1 4 80 10241 60000"
  "source20:$narrow" "tabbed20:$narrow" "indented20:$narrow" "lines3000:$every")
for c in $cases; do shapes+=("$c:$every"); done
for shape in "${shapes[@]}"; do
  name=${shape%%:*}
  for w in ${shape#*:}; do
    compare "$name W=$w output" "$(trace_of "$old" "$w" "$name")" "$(trace_of "$new" "$w" "$name")"
  done
done
# The extremes.
[ -s "$dir/two-lines" ] || printf 'a\nb\n' > "$dir/two-lines"
[ -s "$dir/gib-line" ] || { head -c 1073741824 /dev/zero | tr '\0' 'x'; echo; } > "$dir/gib-line"
for shape in "two-lines:2147483647" "gib-line:80 2147483647"; do
  name=${shape%%:*}
  for w in ${shape#*:}; do
    compare "$name W=$w output" "$(trace_of "$old" "$w" "$name")" "$(trace_of "$new" "$w" "$name")"
  done
done
# The reads and writes in order, each with its size and result. (The
# trace goes to a file of its own: -o /dev/stdout would open the
# program's standard output, /dev/null.)
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
calls() {  # program width corpus
  strace -qq -e trace=read,write -e signal=none -o "$trace" "$1" "$2" < "$dir/$3" 2>/dev/null >/dev/null
  sed -E 's/\(([0-9]+), "[^"]*"(\.\.\.)?, /(\1, /' "$trace" | grep -E '^(read|write)\((0|1|2),' | md5sum
}
for shape in "mixed20:4 80 300" "short1:4 80 300" "long200:80 60000" "source20:4 80" "tabbed20:4 80" \
  "indented20:4 80" "lines3000:80" "gib-line:80"; do
  name=${shape%%:*}
  for w in ${shape#*:}; do
    compare "$name W=$w reads and writes" "$(calls "$old" "$w" "$name")" "$(calls "$new" "$w" "$name")"
  done
done
echo "same.sh: $((runs - differ)) of $runs the same"
[ "$differ" -eq 0 ]
