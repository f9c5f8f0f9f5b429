# shellcheck shell=bash
# Sourced by work.sh and cycles.sh: counts that come out the same on
# every run, under valgrind.
#
#   count TOOL OUT CORPUS PROGRAM [ARG...]
#
# runs PROGRAM ARG... < CORPUS > /dev/null under TOOL and writes to OUT
# the count: callgrind, the instructions; cachegrind, the simulated
# mispredictions (conditional and indirect branches). With an environment
# of PATH alone, and the program run as ./NAME from its folder: the C
# library's start looks at every variable, some 500 instructions each,
# and at the program's name, which would move a figure's last digit with
# whoever runs the script and where. Exported, for xargs; it returns 255
# when it gets no count, which stops xargs.
count() {
  local tool=$1 out=$2 in=$3 prog=$4 log
  shift 4
  cd "$(dirname "$prog")" && prog=./$(basename "$prog")
  local valgrind=(env -i PATH="$PATH" valgrind)
  case $tool in
    callgrind)
      log=$("${valgrind[@]}" --tool=callgrind --callgrind-out-file=/dev/null "$prog" "$@" < "$in" 2>&1 >/dev/null)
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$log" > "$out" ;;
    cachegrind)
      log=$("${valgrind[@]}" --tool=cachegrind --cache-sim=no --branch-sim=yes --cachegrind-out-file=/dev/null \
              "$prog" "$@" < "$in" 2>&1 >/dev/null)
      sed -n 's/.*Mispredicts: *\([0-9,]*\) .*/\1/p' <<<"$log" | tr -d , > "$out" ;;
  esac
  if [ ! -s "$out" ]; then
    echo "$(basename "$0"): no count from $tool for $prog $* < $in:" >&2
    echo "$log" >&2
    return 255
  fi
}
export -f count
