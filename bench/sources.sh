# shellcheck shell=bash disable=SC2154 # (top and work are the sourcer's)
# Sourced by work.sh and cycles.sh, which set $top (the project's folder)
# and $work (where sources and builds go).
#
#   take_sources SOURCE...   sets sources to one "LABEL TREE" for each
#                            SOURCE: a source tree (a directory) or a commit
#                            of this repository, unpacked once with git
#                            archive into $work/src-HASH (its own bench/
#                            plays no part); none given, this tree.
#   build_fixrec LABEL TREE DIR [CMAKE_FLAG...]
#                            builds TREE's fixrec, Release without tests,
#                            in DIR, its log in DIR.log.
take_sources() {
  sources=()
  [ $# -gt 0 ] || set -- "$top"
  local s tree hash short label
  for s in "$@"; do
    if [ -d "$s" ]; then
      tree=$(realpath "$s")
      sources+=("$(basename "$tree") $tree")
      continue
    fi
    if ! hash=$(git -C "$top" rev-parse --verify --quiet "$s^{commit}"); then
      echo "$(basename "$0"): $s is neither a directory nor a commit" >&2
      exit 2
    fi
    short=$(git -C "$top" rev-parse --short "$hash")
    tree=$work/src-$short
    if [ ! -f "$tree/CMakeLists.txt" ]; then
      rm -rf "$tree" && mkdir -p "$tree"
      git -C "$top" archive "$hash" | tar -x -C "$tree"
    fi
    case $short in "$s"*) label=$short ;; *) label="$s=$short" ;; esac
    sources+=("$label $tree")
  done
}

build_fixrec() {  # label tree dir [cmake flag...]
  local label=$1 tree=$2 bdir=$3
  shift 3
  cmake -S "$tree" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF "$@" >"$bdir.log" 2>&1 ||
    { echo "$(basename "$0"): configuring $label in $bdir failed, see $bdir.log" >&2; exit 1; }
  cmake --build "$bdir" --target fixrec -j "${jobs:-$(nproc)}" >>"$bdir.log" 2>&1 ||
    { echo "$(basename "$0"): building $label in $bdir failed, see $bdir.log" >&2; exit 1; }
}
