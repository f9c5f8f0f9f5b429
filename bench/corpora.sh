# shellcheck shell=bash disable=SC2154 # (here and dir are the sourcer's)
# Sourced by the bench scripts, which set $here (this folder) and $dir
# (where the corpora go): corpus NAME KIND MEGABYTES makes $dir/NAME with
# corpus.py, the same bytes every time, unless it is there already.
corpus() {
  [ -s "$dir/$1" ] || python3 "$here/corpus.py" "$2" "$3" > "$dir/$1"
}
