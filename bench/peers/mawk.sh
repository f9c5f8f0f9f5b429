#!/bin/sh
# fixrec WIDTH in mawk: every CR dropped, each line cut or padded, CR LF.
exec mawk -v w="$1" 'BEGIN { f = "%-" w "." w "s\r\n" } { gsub(/\r/, ""); printf f, $0 }'
