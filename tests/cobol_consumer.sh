#!/bin/sh
# GnuCOBOL as a real consumer of fixrec-check's records: the COBOL tree of
# tests/cobol, converted at 80 columns, compiled by cobc as source and as
# records. cobc reads the records as lines, CR LF and all, and a record
# file as source whatever its name; COPY finds a copybook's records by
# -I and -ext cpy.rec. Its fixed format reads columns 8 to 72 alone, so a
# cut at 80 drops nothing it reads, and it expands tabs itself: fixed/ is
# converted with --accept cut and without --tabs, free/ (cobc -free, where
# a line is read to its end) with nothing accepted. Then:
# - every program of the tree is one that cobc takes as source;
# - a converted program is taken as records too, and what cobc -E sees of
#   it (its lines, less trailing blanks and the names on #line) is what it
#   sees of the source;
# - a held-back program is one whose records, as fixrec makes them,
#   change what cobc -E sees.
#   cobol_consumer.sh COBC FIXREC FIXREC-CHECK TREE
set -u
cobc=$1 fixrec=$2 check=$3 tree=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# cobc's own temporary files, with the rest.
TMPDIR=$tmp
export TMPDIR
fail=0
bad() {
  echo "$1: $2"
  fail=1
}
# seen OUT FORMAT COPYBOOKS [-ext cpy.rec] FILE: what cobc -E makes of FILE,
# in OUT, status 1 when it fails.
seen() {
  seen_to=$1 seen_format=$2 seen_copybooks=$3
  shift 3
  # shellcheck disable=SC2086 # the format is no word or one
  "$cobc" -E $seen_format -I "$seen_copybooks" "$@" > "$tmp/raw" 2> "$tmp/cobc-err" || { cat "$tmp/cobc-err"; return 1; }
  sed -e 's/^#line \([0-9]*\) .*/#line \1/' -e 's/[[:space:]]*$//' "$tmp/raw" > "$seen_to"
}
# syntax FORMAT COPYBOOKS [-ext cpy.rec] FILE: cobc takes FILE.
syntax() {
  syntax_format=$1 syntax_copybooks=$2
  shift 2
  # shellcheck disable=SC2086 # the format is no word or one
  "$cobc" -fsyntax-only $syntax_format -I "$syntax_copybooks" "$@" > "$tmp/cobc-err" 2>&1
}

# part FOLDER COBC-FORMAT FIXREC-CHECK-OPTION...: FOLDER of the tree converted
# and compiled as above.
part() {
  folder=$1 format=$2
  shift 2
  src=$tree/$folder out=$tmp/out/$folder
  "$check" 80 --name '*.cbl' --name '*.cob' --name '*.cpy' "$@" --convert "$out" "$src" > "$tmp/findings" 2> "$tmp/told"
  status=$?
  [ "$status" -le 1 ] || bad "$folder" "fixrec-check: status $status: $(cat "$tmp/told")"
  find "$src" -type f \( -iname '*.cbl' -o -iname '*.cob' \) | sort > "$tmp/programs"
  [ -s "$tmp/programs" ] || bad "$folder" "no program in $src"
  while read -r program; do
    name=${program#"$src"/}
    records=$out/$name.rec
    syntax "$format" "$src/copy" "$program" || bad "$name" "cobc does not take the source: $(cat "$tmp/cobc-err")"
    seen "$tmp/source.i" "$format" "$src/copy" "$program" || bad "$name" "cobc -E fails on the source"
    if [ -f "$records" ]; then
      syntax "$format" "$out/copy" -ext cpy.rec "$records" ||
        bad "$name" "converted, and cobc takes the source but not its records: $(cat "$tmp/cobc-err")"
      seen "$tmp/records.i" "$format" "$out/copy" -ext cpy.rec "$records" || bad "$name" "cobc -E fails on its records"
      cmp -s "$tmp/source.i" "$tmp/records.i" ||
        bad "$name" "converted, and cobc -E sees its records otherwise: $(diff "$tmp/source.i" "$tmp/records.i")"
    else
      grep -q "^$src/$name: held back, no records written\$" "$tmp/findings" ||
        bad "$name" "no records, and fixrec-check does not say it held it back: $(grep -F "$src/$name" "$tmp/findings")"
      "$fixrec" 80 < "$program" > "$tmp/held.rec"
      seen "$tmp/records.i" "$format" "$out/copy" -ext cpy.rec "$tmp/held.rec" || bad "$name" "cobc -E fails on its records"
      ! cmp -s "$tmp/source.i" "$tmp/records.i" ||
        bad "$name" "held back, yet its records change nothing that cobc -E sees: $(grep -F "$src/$name:" "$tmp/findings")"
    fi
  done < "$tmp/programs"
}

part fixed "" --accept cut
part free -free

[ $fail = 0 ] && echo "cobc takes every converted program's records as their source, and sees a change in each held back"
exit $fail
