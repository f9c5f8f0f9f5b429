#!/bin/sh
# Starts a Windows program under Wine for a test, and starts it again when
# Wine failed to start it at all:
#
#   wine-launch.sh [--stream] WINE PROGRAM [ARGS...]
#
# Under load, about one start in 1,500 of a 64-bit program fails before
# any of the program runs: Wine hands the program to start.exe, whose new
# process cannot map the shared user data page ("err:virtual:
# virtual_alloc_first_teb wine: failed to map the shared user data:
# c0000018" on standard error, unless WINEDEBUG hides it), and start.exe
# writes the two lines of start_failed below to standard output, with
# status 1. Exactly that, with nothing else on standard output and nothing
# but Wine's own diagnostics on standard error, is retried, up to 3 starts
# in all; any other run, failed or not, is handed back as it is, with its
# status. Each retry is appended as one line to the file named by
# FIXREC_WINE_RETRY_LOG, where that is set, so that a run of the tests can
# count them; giving up is said on standard error.
#
# Standard input is passed on untouched, file or pipe: a start that failed
# ran none of the program, so none of it was read, and the next start
# reads it all.
#
# By default the caller gets the program's own standard output, standard
# error and status and nothing else, byte for byte, as the case table
# compares them: both streams are kept in files and copied out once the
# program has ended, and a retry is said only in the log. With --stream,
# for tests that people read and a time limit may stop, standard output
# goes out as it comes (a copy is kept to look at), and each retry is also
# said on standard error, after start.exe's lines.
set -u
stream=no
if [ "${1:-}" = --stream ]; then
  stream=yes
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: wine-launch.sh [--stream] WINE PROGRAM [ARGS...]" >&2
  exit 125
fi
wine=$1
shift
tmp=$(mktemp -d) || exit 125
trap 'rm -rf "$tmp"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

{
  echo 'Application could not be started, or no application associated with the specified file.'
  printf 'ShellExecuteEx failed: Internal error.\r\n\n'
} > "$tmp/start_failed"
# Wine's own diagnostics: "err:virtual:...", or with a process or thread
# number in front, "0024:err:virtual:...".
wine_line='^([0-9a-f]+:){0,2}(err|fixme|warn|trace):[A-Za-z0-9_]*:'

starts=3
start=1
while :; do
  if [ $stream = yes ]; then
    { "$wine" "$@" 2> "$tmp/err"; echo $? > "$tmp/status"; } | tee "$tmp/out"
    status=$(cat "$tmp/status")
  else
    "$wine" "$@" > "$tmp/out" 2> "$tmp/err"
    status=$?
  fi
  if [ "$status" != 1 ] || ! cmp -s "$tmp/out" "$tmp/start_failed" || grep -Eqv "$wine_line" "$tmp/err"; then
    break
  fi
  if [ $start = $starts ]; then
    note="wine-launch: $1: Wine could not start it (ShellExecuteEx failed) $starts times; giving up"
    [ -n "${FIXREC_WINE_RETRY_LOG:-}" ] && echo "$note" >> "$FIXREC_WINE_RETRY_LOG"
    echo "$note" >> "$tmp/err"
    break
  fi
  start=$((start + 1))
  note="wine-launch: $1: Wine could not start it (ShellExecuteEx failed), starting again, $start of $starts"
  [ -n "${FIXREC_WINE_RETRY_LOG:-}" ] && echo "$note" >> "$FIXREC_WINE_RETRY_LOG"
  [ $stream = yes ] && echo "$note" >&2
done
[ $stream = yes ] || cat "$tmp/out"
cat "$tmp/err" >&2
exit "$status"
