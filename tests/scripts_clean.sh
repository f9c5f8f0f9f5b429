#!/bin/sh
# Runs shellcheck -S warning over every shell script of the source tree,
# so that the release's and CI's scripts are held to a standard as the
# code is: the files named *.sh and those whose first line starts sh, bash
# or dash, outside .git and the build folders (build*, as .gitignore has
# them). Each script that sources another is read with it (-x), found
# beside it or where a "shellcheck source=" line says. Status 77, skipped,
# where the program is not installed.
#
#   scripts_clean.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: scripts_clean.sh SOURCE_DIR" >&2; exit 2; }
command -v shellcheck > /dev/null || { echo "skipped: shellcheck is not installed (apt-get install shellcheck)"; exit 77; }
cd "$1"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find . \( -name .git -o -name 'build*' \) -prune -o -type f -print0 |
  xargs -0 awk 'FNR == 1 { if (FILENAME ~ /\.sh$/ || $0 ~ /^#![^ ]*(\/| +)(ba|da)?sh( |$)/) print substr(FILENAME, 3); nextfile }' |
  LC_ALL=C sort > "$list"
[ -s "$list" ] || { echo "shellcheck: no shell script under $1"; exit 1; }
if ! tr '\n' '\0' < "$list" | xargs -0 shellcheck -S warning -x -P SCRIPTDIR; then
  echo "shellcheck: warnings above, in $(wc -l < "$list") scripts"
  exit 1
fi
echo "shellcheck: $(wc -l < "$list") scripts, no warning: $(tr '\n' ' ' < "$list")"
