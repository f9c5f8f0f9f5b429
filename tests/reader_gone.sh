#!/bin/sh
# The reader of fixrec's output pipe leaves early: the run must end
# quietly, with status 2 and nothing on standard error.
#   reader_gone.sh 'LAUNCHER' PROGRAM
set -u
launcher=$1 program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seq 1 200000 > "$tmp/in"
# Under Wine, a start of a 64-bit program may fail before any of it runs:
# start.exe's lines (see wine-launch.sh), as far as the reader takes them,
# status 1, and nothing but Wine's diagnostics on standard error. That is
# started again, up to 3 starts in all, and logged.
start_failed='Application could not be started, or no application associated with the specified file.\n'
start_failed="${start_failed}ShellExecuteEx failed: Internal error.\\r\\n\\n"
printf '%b' "$start_failed" | head -c 20 > "$tmp/start_failed"
wine_line='^([0-9a-f]+:){0,2}(err|fixme|warn|trace):[A-Za-z0-9_]*:'
start=1
while :; do
  # shellcheck disable=SC2086 # the launcher is words
  { $launcher "$program" 8 < "$tmp/in" 2> "$tmp/err"; echo $? > "$tmp/status"; } | head -c 20 > "$tmp/out"
  status=$(cat "$tmp/status")
  if [ "$status" != 1 ] || [ $start = 3 ] || ! cmp -s "$tmp/out" "$tmp/start_failed" ||
    grep -Eqv "$wine_line" "$tmp/err"; then
    break
  fi
  start=$((start + 1))
  note="reader_gone: $program: Wine could not start it (ShellExecuteEx failed), starting again, $start of 3"
  echo "$note"
  [ -z "${FIXREC_WINE_RETRY_LOG:-}" ] || echo "$note" >> "$FIXREC_WINE_RETRY_LOG"
done
fail=0
[ "$(cat "$tmp/out")" = "$(printf '1       \r\n2       \r\n')" ] || { echo "first records wrong"; fail=1; }
[ "$status" = 2 ] || { echo "status $status, expected 2"; fail=1; }
[ ! -s "$tmp/err" ] || { echo "standard error not quiet:"; cat "$tmp/err"; fail=1; }
[ $fail = 0 ] && echo "reader gone: status 2, nothing on standard error"
exit $fail
