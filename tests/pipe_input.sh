#!/bin/sh
# Input from a POSIX pipe, in pieces with pauses between them: every record
# comes, the run ends when the writer closes the pipe, and status 0. Under
# Wine such a pipe is a pipe to the program too, but no named pipe of
# Windows: its end reads as 0 bytes, again and again, and a program that
# took a read of 0 bytes from a pipe for an empty message would never end.
#   pipe_input.sh 'LAUNCHER' PROGRAM
set -u
launcher=$1 program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck disable=SC2086 # the launcher is words
{ printf 'ab\n'; sleep 0.3; printf 'cd\nef'; sleep 0.3; printf '\n'; } |
  timeout 60 $launcher "$program" 4 > "$tmp/out" 2> "$tmp/err"
status=$?
fail=0
[ "$status" != 124 ] || { echo "the input's end was not seen within 60 s"; fail=1; }
[ "$status" = 0 ] || [ "$status" = 124 ] || { echo "status $status, expected 0"; fail=1; }
printf 'ab  \r\ncd  \r\nef  \r\n' > "$tmp/want"
cmp -s "$tmp/out" "$tmp/want" || { echo "records wrong:"; od -c "$tmp/out" | head -n 8; fail=1; }
[ ! -s "$tmp/err" ] || { echo "standard error not quiet:"; cat "$tmp/err"; fail=1; }
[ $fail = 0 ] && echo "input from a pipe: every record, status 0, ended with the pipe"
exit $fail
