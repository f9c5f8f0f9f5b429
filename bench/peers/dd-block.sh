#!/bin/sh
# dd's own fixed-width conversion at WIDTH: lines cut or padded to WIDTH
# bytes, with no line ends and CRs kept, so not fixrec's output; timed for
# scale only.
w=$1
[ "$w" -gt 0 ] || w=1
exec dd bs=512 conv=block cbs="$w" 2>/dev/null
