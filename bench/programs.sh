# shellcheck shell=bash disable=SC2154 # (top is the sourcer's)
# Sourced by the bench scripts that time fixrec and fixrec-check: sets
# fixrec and check to the full names of the programs given ($1 and $2),
# or, when either is not given, of a fresh Release build of both in
# build-bench. Needs $top, the project's folder.
#
#   programs [FIXREC FIXREC_CHECK]
programs() {
  fixrec=${1:-}
  check=${2:-}
  if [ -z "$fixrec" ] || [ -z "$check" ]; then
    cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
    cmake --build "$top/build-bench" --target fixrec fixrec-check >/dev/null
    fixrec=$top/build-bench/fixrec
    check=$top/build-bench/fixrec-check
  fi
  fixrec=$(realpath "$fixrec")
  check=$(realpath "$check")
}
