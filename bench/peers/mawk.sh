#!/bin/sh
# fixrec WIDTH in mawk, its fastest form: a CR before each LF goes with
# the line end, each line is cut or padded, CR LF. (It keeps a CR inside a
# line, which fixrec drops; the corpora have none.)
exec mawk -v w="$1" 'BEGIN { RS = "\r?\n"; f = "%-" w "." w "s\r\n" } { printf f, $0 }'
