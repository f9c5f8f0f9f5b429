#!/bin/sh
# README.txt's batch file for a tree, taken from it as it stands (the
# first indented block below its heading "A whole tree") and run by Wine's
# cmd.exe, "cmd /c tree.cmd", with fixrec-check.exe on the PATH, on a small
# tree: a clean file, one with a cut, one that --name does not choose, and
# an older run's records of the cut one. The clean file's records are
# fixrec.exe's, the cut one is held back and its old records gone, and the
# job says so, and the run's closing line on standard error counts them;
# a folder for the records that cannot be made gives the other message
# and no more; a tree with nothing held back, neither.
#   readme_tree_cmd.sh 'LAUNCHER' FIXREC-CHECK.EXE FIXREC.EXE README.txt
set -u
launcher=$1 check=$2 fixrec=$3 readme=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk '/^A whole tree$/ { on = 1; next } on && /^    / { block = 1; print substr($0, 5) "\r"; next } block { exit }' \
  "$readme" > "$tmp/tree.cmd"
grep -q 'fixrec-check' "$tmp/tree.cmd" || { echo "README.txt: no batch file below \"A whole tree\""; exit 1; }
# fixrec-check as the job names it: its folder on Wine's PATH.
WINEPATH="Z:$(cd "$(dirname "$check")" && pwd | sed 's:/:\\:g')"
export WINEPATH
[ "$(basename "$check")" = fixrec-check.exe ] || { echo "$check: not fixrec-check.exe"; exit 1; }

fail=0
# Runs the job in a folder of its own: sets status, and out and err to what it wrote.
job() {
  mkdir -p "$tmp/$1"
  cp "$tmp/tree.cmd" "$tmp/$1/"
  # shellcheck disable=SC2086 # the launcher is words
  (cd "$tmp/$1" && timeout 120 $launcher cmd /c tree.cmd > ../out 2> ../err)
  status=$?
  out=$(tr -d '\r' < "$tmp/out")
  err=$(tr -d '\r' < "$tmp/err")
}
bad() {
  echo "$1: $2"
  echo "standard output:"; echo "$out"; echo "standard error:"; echo "$err"
  fail=1
}
held="Some files were held back: see above"
unread="Some files could not be read or written"

mkdir -p "$tmp/1/src/sub" "$tmp/1/out/sub"
printf 'IDENTIFICATION DIVISION.\r\nPROGRAM-ID. A.\n' > "$tmp/1/src/a.cbl"
printf '%081d\n' 0 > "$tmp/1/src/sub/CUT.COB"
printf 'notes\n' > "$tmp/1/src/notes.txt"
printf 'old records\r\n' > "$tmp/1/out/sub/CUT.COB.rec"
job 1
[ "$status" = 1 ] || bad "held back" "status $status, expected 1"
[ "$(echo "$out" | tail -n 1)" = "$held" ] || bad "held back" "the last line is not \"$held\""
echo "$out" | grep -q "^src.sub.CUT.COB:1: line of 81 bytes is cut to 80: drops \"0\" from column 81" || bad "held back" "no finding of CUT.COB"
echo "$out" | grep -q "$unread" && bad "held back" "\"$unread\" as well"
[ "$err" = "fixrec-check: 2 files, 1 with findings, 1 converted, 2 records written, 1 held back (1 cut): 1 cut" ] ||
  bad "held back" "standard error not the closing line alone"
# Hidden names left out, as a walk leaves them: the run's lock is there too.
made=$(cd "$tmp/1/out" && find . -type f ! -name '.*' | sort | tr '\n' ' ')
[ "$made" = "./a.cbl.rec " ] || bad "held back" "records made: $made, expected ./a.cbl.rec only"
# shellcheck disable=SC2086 # the launcher is words
$launcher "$fixrec" 80 < "$tmp/1/src/a.cbl" > "$tmp/want"
cmp -s "$tmp/want" "$tmp/1/out/a.cbl.rec" || bad "held back" "a.cbl.rec is not fixrec.exe's records"

# A file where the job's folder for records would be.
mkdir -p "$tmp/2/src"
printf 'abc\n' > "$tmp/2/src/a.cbl"
printf 'x\n' > "$tmp/2/out"
job 2
[ "$status" = 2 ] || bad "no records folder" "status $status, expected 2"
[ "$out" = "$unread " ] || [ "$out" = "$unread" ] || bad "no records folder" "not \"$unread\" alone"
echo "$err" | grep -q "^fixrec-check: out: " || bad "no records folder" "out not told"

mkdir -p "$tmp/3/src"
printf 'abc\n' > "$tmp/3/src/a.cbl"
job 3
[ "$status" = 0 ] || bad "clean" "status $status, expected 0"
[ -z "$out" ] || bad "clean" "standard output not quiet"
[ "$err" = "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written" ] ||
  bad "clean" "standard error not the closing line alone"
[ -f "$tmp/3/out/a.cbl.rec" ] || bad "clean" "no out\\a.cbl.rec"

[ $fail = 0 ] && echo "README.txt's batch file for a tree: records of the clean file, the other held back, each status's message"
exit $fail
