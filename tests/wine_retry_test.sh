#!/bin/sh
# The retries of Wine's start-up failure (tests/wine-launch.sh, and
# reader_gone.sh's own), against a fake Wine, so that they need no Wine:
# the fake answers its first FAILS starts as Wine 8 did when it failed to
# start a program, as caught in wine-start-failure.out and .err
# (start.exe's lines on standard output, Wine's diagnostic on standard
# error, status 1), or with the FAIL_OUT and FAIL_ERR files and the
# FAIL_STATUS given instead; then it runs its arguments as a POSIX command.
# What comes out of the launcher, once it has started the program, must be
# what the same command gives without it, byte for byte, with its status.
#
#   wine_retry_test.sh TESTS-DIR
set -u
launch=$1/wine-launch.sh
reader_gone=$1/reader_gone.sh
failure=$1/wine-start-failure
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export FAIL_OUT=$failure.out FAIL_ERR=/dev/null FAIL_STATUS=1

cat > "$tmp/wine" <<EOF
#!/bin/sh
n=\$(cat "$tmp/starts")
echo \$((n + 1)) > "$tmp/starts"
if [ "\$n" -lt "\$FAILS" ]; then
  cat "\$FAIL_OUT"
  cat "\$FAIL_ERR" >&2
  exit "\$FAIL_STATUS"
fi
exec "\$@"
EOF
chmod +x "$tmp/wine"
# Failures like it, but not it.
sed 's/Internal error/File not found/' "$failure.out" > "$tmp/not_found.out"
{ cat "$failure.out"; echo x; } > "$tmp/more.out"
grep ShellExecuteEx "$failure.out" > "$tmp/second_line.out"
sed 's/^/0024:/' "$failure.err" > "$tmp/numbered.err"
echo "fixrec: cannot read standard input" > "$tmp/other.err"

# Input and output with CR LF, a lone CR and zero bytes in them.
printf 'in\000put\r\nand\rmore\n' > "$tmp/in"
prog='cat; printf "out\000\r\n\r"; printf "said\r\n" >&2; exit $STATUS'

fail=0
# check NAME FAILS STARTS RESULT STDIN [--stream]: the fake fails FAILS
# times, and the launcher must start it STARTS times, logging a retry for
# each start after the first. RESULT is what it hands back: "runs", what
# the command gives by itself (after start.exe's lines of each failed
# start when streamed); "gives-up", start.exe's lines and status 1, saying
# so; "as-is", the fake's own failure, untouched. STDIN: "file" or "pipe".
check()
{
  name=$1 fails=$2 want_starts=$3 result=$4 stdin=$5
  shift 5
  echo 0 > "$tmp/starts"
  rm -f "$tmp/log"
  if [ "$stdin" = file ]; then
    FAILS=$fails FIXREC_WINE_RETRY_LOG=$tmp/log sh "$launch" "$@" "$tmp/wine" sh -c "$prog" \
      < "$tmp/in" > "$tmp/out" 2> "$tmp/err"
  else
    cat "$tmp/in" | FAILS=$fails FIXREC_WINE_RETRY_LOG=$tmp/log sh "$launch" "$@" "$tmp/wine" sh -c "$prog" \
      > "$tmp/out" 2> "$tmp/err"
  fi
  status=$?
  : > "$tmp/want_out"
  : > "$tmp/want_err"
  case $result in
  runs)
    if [ "$#" != 0 ]; then
      n=1
      while [ $n -lt "$want_starts" ]; do
        cat "$FAIL_OUT" >> "$tmp/want_out"
        n=$((n + 1))
        echo "wine-launch: sh: Wine could not start it (ShellExecuteEx failed), starting again, $n of 3" \
          >> "$tmp/want_err"
      done
    fi
    sh -c "$prog" < "$tmp/in" >> "$tmp/want_out" 2>> "$tmp/want_err"
    want_status=$?
    ;;
  gives-up)
    # Each start's lines when streamed, the last start's otherwise.
    n=0
    while [ $n -lt "$want_starts" ]; do
      cat "$FAIL_OUT" >> "$tmp/want_out"
      n=$((n + 1))
      [ "$#" != 0 ] || break
    done
    want_status=1
    ;;
  as-is)
    cat "$FAIL_OUT" > "$tmp/want_out"
    cat "$FAIL_ERR" > "$tmp/want_err"
    want_status=$FAIL_STATUS
    ;;
  esac
  bad=
  [ "$(cat "$tmp/starts")" = "$want_starts" ] || bad="$bad; started $(cat "$tmp/starts") times, not $want_starts"
  [ "$status" = "$want_status" ] || bad="$bad; status $status, not $want_status"
  cmp -s "$tmp/out" "$tmp/want_out" || bad="$bad; standard output differs:
$(od -c "$tmp/out" | head -n 6)"
  retries=0
  [ ! -f "$tmp/log" ] || retries=$(grep -c 'starting again' "$tmp/log")
  [ "$retries" = $((want_starts - 1)) ] || bad="$bad; $retries retries logged, not $((want_starts - 1))"
  if [ $result = gives-up ]; then
    grep -q 'giving up' "$tmp/err" || bad="$bad; giving up not said: $(cat "$tmp/err")"
  else
    cmp -s "$tmp/err" "$tmp/want_err" || bad="$bad; standard error differs:
$(cat "$tmp/err")"
  fi
  if [ -n "$bad" ]; then
    echo "FAIL $name$bad"
    fail=1
  else
    echo "ok   $name"
  fi
}

# Wine's start-up failure, retried.
STATUS=0 check "failed once, then runs; input from a file" 1 2 runs file
STATUS=0 check "failed once, then runs; input from a pipe" 1 2 runs pipe
STATUS=3 check "failed twice, then runs, status 3" 2 3 runs pipe
STATUS=0 FAIL_ERR=$failure.err check "failed once with Wine's diagnostic, then runs" 1 2 runs file
STATUS=0 FAIL_ERR=$tmp/numbered.err check "failed once with Wine's numbered diagnostic, then runs" 1 2 runs file
STATUS=0 check "failed once, then runs, streamed" 1 2 runs pipe --stream
STATUS=0 check "failed 3 times: gives up" 3 3 gives-up file
STATUS=0 check "failed 3 times: gives up, streamed" 3 3 gives-up file --stream
# Failures of any other kind are the program's: handed back, not retried.
STATUS=1 check "status 1 with the program's own output" 0 1 runs file
STATUS=0 FAIL_OUT=$tmp/not_found.out check "start.exe: file not found" 1 1 as-is file
STATUS=0 FAIL_STATUS=2 check "start.exe's lines with status 2" 1 1 as-is file
STATUS=0 FAIL_ERR=$tmp/other.err check "start.exe's lines and other standard error" 1 1 as-is file
STATUS=0 FAIL_OUT=$tmp/more.out check "start.exe's lines and more output" 1 1 as-is file
STATUS=0 FAIL_OUT=$tmp/second_line.out check "start.exe's second line alone" 1 1 as-is file

# reader_gone.sh's own retry, with a program that writes records of 8 as
# fixrec 8 does until its reader has gone, and then ends with status 2.
cat > "$tmp/fixrec8" <<'EOF'
#!/bin/sh
trap '' PIPE
while read -r line; do printf '%-8s\r\n' "$line" 2> /dev/null || exit 2; done
echo "fixrec8: the reader did not leave" >&2
exit 1
EOF
chmod +x "$tmp/fixrec8"
# gone NAME FAILS STARTS STATUS: reader_gone.sh must start the program
# STARTS times, log a retry for each start after the first, and end with
# STATUS.
gone()
{
  echo 0 > "$tmp/starts"
  rm -f "$tmp/log"
  FAILS=$2 FIXREC_WINE_RETRY_LOG=$tmp/log sh "$reader_gone" "$tmp/wine" "$tmp/fixrec8" > "$tmp/said" 2>&1
  status=$?
  retries=0
  [ ! -f "$tmp/log" ] || retries=$(grep -c 'starting again' "$tmp/log")
  if [ "$(cat "$tmp/starts")" = "$3" ] && [ $status = "$4" ] && [ "$retries" = $(($3 - 1)) ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: started $(cat "$tmp/starts") times, status $status, $retries retries logged; it said:"
    cat "$tmp/said"
    fail=1
  fi
}
gone "reader gone: the program runs at once" 0 1 0
gone "reader gone: failed once, then runs" 1 2 0
gone "reader gone: failed twice, then runs" 2 3 0
gone "reader gone: failed 3 times: a failure" 3 3 1
FAIL_STATUS=2 gone "reader gone: start.exe's lines with status 2: a failure, not retried" 1 1 1
FAIL_OUT=$tmp/other.err gone "reader gone: status 1 with other output: not retried" 1 1 1
FAIL_ERR=$tmp/other.err gone "reader gone: start.exe's lines and other standard error: not retried" 1 1 1
exit $fail
