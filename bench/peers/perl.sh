#!/bin/sh
# fixrec WIDTH in perl: every CR dropped, each line cut or padded, CR LF.
exec perl -ne 's/\r//g; chomp; printf qq(%-'"$1"'.'"$1"'s\r\n), $_'
