#!/usr/bin/env bash
# A migration of a whole tree, in the steps that README.md gives for one
# (Avoiding surprises, and Mending a whole tree), on a tree that
# bench/tree.py --migration writes: the tree's command, its missing last
# LFs mended on a copy, a width looked at with --widths, and the files
# converted from two lists into one output folder, the files whose cuts
# the summary puts at column 73 and after with --accept cut, the rest
# without. Each step prints its command, its closing line and its wall
# time; the end gives the records written, the files held back by the
# kind that held each, and a cmp of every record file against expand -t 8
# FILE | fixrec W (fixrec W < FILE with --tabs).
#
#   bench/migrate.sh [--tabs] [FIXREC FIXREC_CHECK]   both default to a fresh Release build
#
# --tabs takes the tree's command with --tabs, which holds back each file
# with a tab, in place of --expand-tabs 8. The tree goes to $MIGRATE_DIR
# (default /tmp/fixrec-migrate; its src, work, first and out are made
# anew), $MIGRATE_FILES files (default 600) of seed $MIGRATE_SEED
# (default 1); the records are $MIGRATE_WIDTH bytes wide (default 80).
# Needs python3 and GNU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
tabs=(--expand-tabs 8)
if [ "${1:-}" = --tabs ]; then
  tabs=(--tabs)
  shift
fi
dir=${MIGRATE_DIR:-/tmp/fixrec-migrate}
files=${MIGRATE_FILES:-600}
seed=${MIGRATE_SEED:-1}
w=${MIGRATE_WIDTH:-80}

"$top/scripts/need-packages.sh" python3 time

. "$here/programs.sh"
programs "$@"
# The steps are shown as the README writes them, with the programs on PATH.
PATH=$(dirname "$check"):$PATH
[ "$(dirname "$fixrec")" = "$(dirname "$check")" ] || PATH=$(dirname "$fixrec"):$PATH
export PATH

mkdir -p "$dir"
cd "$dir"
rm -rf src work first out
echo "== the tree: bench/tree.py --migration src $files $seed"
python3 "$here/tree.py" --migration src "$files" "$seed"
echo "$(find src -type d | wc -l) folders, to $(($(find src -type d | awk -F/ '{ print NF }' | sort -n | tail -n 1) - 1)) levels below src"
names="--name '*.cbl' --name '*.cob' --name '*.cpy'"
t="${tabs[*]}"

# step NAME COMMAND: runs COMMAND in bash, its standard output to
# NAME.out and its standard error to NAME.err, and prints the command,
# fixrec-check's closing line (standard error under --convert, else
# standard output) and the wall time. A status of 2 ends the script.
step() {
  local name=$1 cmd=$2 status=0
  echo
  echo "== $name"
  printf '%s\n' "$cmd" | sed 's/^/$ /'
  /usr/bin/time -f %e -o "$name.time" bash -c "$cmd" > "$name.out" 2> "$name.err" || status=$?
  if [ "$status" -ge 2 ]; then
    cat "$name.err"
    echo "status $status"
    exit 1
  fi
  closing=$(grep -h '^fixrec-check: [0-9]* files' "$name.err" "$name.out" | tail -n 1 || true)
  [ -z "$closing" ] || echo "$closing"
  echo "status $status, $(tail -n 1 "$name.time") s"
  total=$(awk -v a="$total" -v b="$(tail -n 1 "$name.time")" 'BEGIN { print a + b }')
}
total=0

step tree "fixrec-check $w $t $names --convert first src > first.txt"

step mend "cp -R src work
fixrec-check $w $names work |
  sed -n 's/^\(.*\):[0-9]*: last line has no LF: it is dropped; .*/\1/p' |
  while IFS= read -r f; do sed -i '\$a\\' \"\$f\"; done"
echo "$(diff -rq src work | wc -l) files mended"

step widths "fixrec-check $w $t --summary --widths 72,80,100,132 $names work > widths.txt"
sed -n '/^width /,$p' widths.txt
echo "longest line: $(sed -n 's/.*; longest line \([0-9]*\) bytes.*/\1/p' widths.txt | sort -n | tail -n 1) bytes; the records stay $w bytes wide"

step lists "fixrec-check $w $t $names work |
  sed -n 's/^\(.*\):[0-9]*: line of [0-9]* bytes is cut to $w.*/\1/p' | LC_ALL=C sort -u > cut.txt
fixrec-check $w $t --summary $names work |
  sed -n 's/^\(.*\): [0-9]* cut (0 before column 73, .*/\1/p' | LC_ALL=C sort > keep.txt
find work -name '.*' -prune -o -type f \( -iname '*.cbl' -o -iname '*.cob' -o -iname '*.cpy' \) -print |
  LC_ALL=C sort | LC_ALL=C comm -23 - keep.txt > rest.txt"
echo "$(wc -l < cut.txt) files with cuts, $(wc -l < keep.txt) of them with cuts from column 73 on alone (keep.txt), $(wc -l < rest.txt) other files (rest.txt)"
# What the lists leave to --accept cut, by a look at the lines cut: code
# is a line whose column 7 is not * and whose text runs on over column 72
# into 73, where a line of identification stops by 72.
code=0
while IFS= read -r f; do
  if [ "$t" = --tabs ]; then cat "$f"; else expand -t 8 "$f"; fi | tr -d '\r' | awk -v w="$w" '
    { sub(/ +$/, "") }
    length($0) > w && substr($0, 7, 1) != "*" && !(substr($0, 72, 1) == " " && substr($0, 73, 1) != " ") { code = 1 }
    END { exit !code }' && code=$((code + 1))
done < keep.txt
echo "of keep.txt, $code files cut a line of code (column 7 not *, its text running over column 72 into 73)"

step keep "fixrec-check $w $t --accept cut --files-from keep.txt --convert out > keep.txt.out"
step rest "fixrec-check $w $t --files-from rest.txt --convert out > rest.txt.out"

echo
echo "== the records"
for s in keep rest; do
  echo "$s: $(grep -h '^fixrec-check: [0-9]* files' "$s.err" | sed 's/^fixrec-check: //')"
done
awk -v w="$w" '
  { sub(/^fixrec-check: /, "") }
  match($0, /[0-9]+ converted/) { conv += substr($0, RSTART, RLENGTH) + 0 }
  match($0, /[0-9]+ records written/) { recs += substr($0, RSTART, RLENGTH) + 0 }
  match($0, /[0-9]+ held back/) { held += substr($0, RSTART, RLENGTH) + 0 }
  match($0, /held back \([^)]*\)/) {
    n = split(substr($0, RSTART + 11, RLENGTH - 12), part, ", ")
    for (i = 1; i <= n; i++) { split(part[i], f, " "); by[f[2]] += f[1] }
  }
  END {
    printf "both runs: %d files converted, %d records written (%d bytes), %d held back", conv, recs, recs * (w + 2), held
    sep = ": "
    for (k in by) { printf "%s%d %s", sep, by[k], k; sep = ", " }
    print ""
  }' keep.err rest.err
echo "the steps' wall time: $total s"
echo "in out: $(find out -name '*.rec' | wc -l) record files, $(find out -name '*.rec' -exec cat {} + | wc -c) bytes; $(find out -name '*.partial*' | wc -l) partial"

# Every record file against the filter it stands for, and every file
# listed without records against the findings that held it back.
conv="fixrec $w < \"\$f\""
[ "$t" = --tabs ] || conv="expand -t 8 \"\$f\" | fixrec $w"
echo
echo "== cmp of each record file with $conv"
records() {  # FILE: the records it stands for
  if [ "$t" = --tabs ]; then fixrec "$w" < "$1"; else expand -t 8 "$1" | fixrec "$w"; fi
}
check_out() {  # OUTDIR LIST...
  local out=$1 f same=0 differ=0 none=0 all
  shift
  while IFS= read -r f; do
    if [ ! -f "$out/$f.rec" ]; then
      none=$((none + 1))
    elif records "$f" | cmp -s - "$out/$f.rec"; then
      same=$((same + 1))
    else
      echo "differs: $out/$f.rec"
      differ=$((differ + 1))
    fi
  done < <(cat "$@")
  all=$(find "$out" -name '*.rec' | wc -l)
  none_seen=$none
  echo "$out: $same equal, $differ differ, $none files without records; $((all - same - differ)) record files of no file listed"
  [ "$differ" -eq 0 ] && [ "$all" -eq "$same" ]
}
find src -name '.*' -prune -o -type f \( -iname '*.cbl' -o -iname '*.cob' -o -iname '*.cpy' \) -print |
  sed 's|^src/||' | LC_ALL=C sort > all.txt
(cd src && check_out ../first ../all.txt)
check_out out keep.txt rest.txt
held=$({ grep -ho '[0-9]* held back' keep.err rest.err || true; } | awk '{ n += $1 } END { print n + 0 }')
[ "$none_seen" -eq "$held" ] || { echo "out: $none_seen files without records, where the closing lines hold back $held"; exit 1; }
echo "out: the files without records are as many as the closing lines hold back"
