#!/bin/sh
# The reader of fixrec's output pipe leaves early: the run must end
# quietly, with status 2 and nothing on standard error.
#   reader_gone.sh 'LAUNCHER' PROGRAM
set -u
launcher=$1 program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seq 1 200000 > "$tmp/in"
# shellcheck disable=SC2086 # the launcher is words
{ $launcher "$program" 8 < "$tmp/in" 2> "$tmp/err"; echo $? > "$tmp/status"; } | head -c 20 > "$tmp/out"
status=$(cat "$tmp/status")
fail=0
[ "$(cat "$tmp/out")" = "$(printf '1       \r\n2       \r\n')" ] || { echo "first records wrong"; fail=1; }
[ "$status" = 2 ] || { echo "status $status, expected 2"; fail=1; }
[ ! -s "$tmp/err" ] || { echo "standard error not quiet:"; cat "$tmp/err"; fail=1; }
[ $fail = 0 ] && echo "reader gone: status 2, nothing on standard error"
exit $fail
