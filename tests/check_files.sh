#!/bin/sh
# fixrec-check reading files by name on POSIX: in the order given, names
# outside ASCII (and not even UTF-8) as the bytes they are, and a file it
# cannot read told on standard error, status 2, the other files still
# checked; 2 wins over the 1 of their findings.
#
#   check_files.sh 'LAUNCHER' PROGRAM
#
# LAUNCHER (an emulator, or empty) goes in front of the program. A file
# without read permission is no such file for root, who reads any: that
# case is left out then, and the run says so.
set -u
if [ $# -ne 2 ]; then
  echo "usage: check_files.sh 'LAUNCHER' PROGRAM" >&2
  exit 125
fi
launcher=$1
program=$2
case $program in /*) ;; *) program=$PWD/$program ;; esac
dir=$(mktemp -d) || exit 125
trap 'chmod -R u+rwx "$dir"; rm -rf "$dir"' EXIT
cd "$dir" || exit 125

accented=$(printf 'dat\303\251-\342\202\254.txt')
not_utf8=$(printf 'bad\377name.txt')
printf 'abcdef\n' > b.txt
printf 'abcdefg\n' > a.txt
printf 'ok\n' > ok.txt
printf 'x' > "$accented"
printf 'toolong\n' > "$not_utf8"
mkdir folder
printf 'abcdefgh\n' > folder/in.txt
printf 'abcdef\n' > unreadable.txt
chmod 000 unreadable.txt

cut6=':1: line of 6 bytes is cut to 4: drops "ef" from column 5\n'
cut7=':1: line of 7 bytes is cut to 4: drops "efg" from column 5\n'
toolong=':1: line of 7 bytes is cut to 4: drops "ong" from column 5\n'
unfinished=":1: last line has no LF: it is dropped; sed '\$a\\\\' adds one\n"

failed=0
# check WHAT STATUS OUT ERR ARGS...: OUT and ERR are printf formats.
check() {
  what=$1 status=$2 out=$3 err=$4
  shift 4
  # shellcheck disable=SC2086 # the launcher is words
  $launcher "$program" "$@" < /dev/null > out.actual 2> err.actual
  got=$?
  printf "$out" > out.expected
  printf "$err" > err.expected
  if [ "$got" != "$status" ] || ! cmp -s out.actual out.expected || ! cmp -s err.actual err.expected; then
    failed=1
    echo "FAIL: $what: status $got, expected $status"
    for s in out err; do
      if ! cmp -s $s.actual $s.expected; then
        echo "  $s:"; od -c $s.actual | sed 's/^/    /'
        echo "  expected:"; od -c $s.expected | sed 's/^/    /'
      fi
    done
  else
    echo "ok: $what"
  fi
}

check "files in the order given" 1 "b.txt${cut6}a.txt${cut7}" "" 4 b.txt a.txt ok.txt
check "names outside ASCII and not UTF-8, as their bytes" 1 "dat\303\251-\342\202\254.txt${unfinished}bad\377name.txt${toolong}" "" \
  4 "$accented" "$not_utf8"
check "a missing file: told, the others still checked, 2 over 1" 2 "a.txt${cut7}b.txt${cut6}" \
  "fixrec-check: missing.txt: No such file or directory\n" 4 a.txt missing.txt b.txt
check "a missing name outside ASCII, as its bytes" 2 "" \
  "fixrec-check: missing-\303\251.txt: No such file or directory\n" 4 "$(printf 'missing-\303\251.txt')"
check "a folder is walked" 1 "folder/in.txt:1: line of 8 bytes is cut to 4: drops \"efgh\" from column 5\na.txt${cut7}" "" 4 folder a.txt
check "a file named with a trailing slash" 2 "" "fixrec-check: a.txt/: Not a directory\n" 4 a.txt/ ok.txt
# check_into WHAT STATUS ERR IN OUT EXPECTED ARGS...: standard input from
# IN, standard output appended to the file OUT, which must then hold
# EXPECTED (a printf format; "-" for a device, not looked at), as ERR the
# errors.
check_into() {
  what=$1 status=$2 err=$3 in=$4 into=$5 expected=$6
  shift 6
  # shellcheck disable=SC2086 # the launcher is words
  $launcher "$program" "$@" < "$in" >> "$into" 2> err.actual
  got=$?
  printf "$err" > err.expected
  printf "$expected" > into.expected
  if [ "$got" != "$status" ] || ! cmp -s err.actual err.expected ||
      { [ "$expected" != - ] && ! cmp -s "$into" into.expected; }; then
    failed=1
    echo "FAIL: $what: status $got, expected $status"
    echo "  err:"; od -c err.actual | sed 's/^/    /'
    [ "$expected" = - ] || { echo "  $into:"; od -c "$into" | head -n 20 | sed 's/^/    /'; }
  else
    echo "ok: $what"
  fi
}

# A file that standard output writes to would be read back, its findings
# told again without end: refused, named or as standard input.
printf 'abcdef\n' > report.txt
check_into "the file standard output writes to, named, is refused; the others are checked" 2 \
  "fixrec-check: report.txt: input file is output file\n" /dev/null report.txt "abcdef\na.txt${cut7}" \
  4 report.txt a.txt
printf 'abcdef\n' > report.txt
check_into "the file standard output writes to, as standard input, is refused" 2 \
  "fixrec-check: -: input file is output file\n" report.txt report.txt "abcdef\n" 4

# Output that cannot be written: status 2 and one line, whatever it was.
full_device="fixrec-check: cannot write standard output: No space left on device\n"
for args in "--help" "--version" "4 a.txt"; do
  # shellcheck disable=SC2086 # the words of args
  check_into "$args to a full device" 2 "$full_device" /dev/null /dev/full - $args
done

if [ "$(id -u)" = 0 ]; then
  echo "left out: a file without read permission (running as root, who reads any)"
else
  check "a file without read permission" 2 "a.txt${cut7}" "fixrec-check: unreadable.txt: Permission denied\n" \
    4 unreadable.txt a.txt
fi
exit $failed
