#!/bin/sh
# On 32-bit x86, where the processor may lack SSE2, no SSE instruction
# may reach the code that runs without it: in each PROGRAM, every
# function of its code that uses an SSE register, or one of the few SSE
# instructions that need none, must say SSE in its name (the SSE2 builds
# of the classifier and of the record loops, *_sse2, and the C library's
# own, which it chooses itself); the data that a label such as
# .gcc_except_table starts among the code on Windows is no function. A
# function built for SSE2 that the loops without it call, or a file built
# for SSE2 whole, fails here. Unless COPY is -, a function whose name holds
# COPY must use SSE registers: the record loops' SSE2 build is there, its
# body taken into it, and this script sees its instructions.
#   tests/sse2_apart.sh OBJDUMP COPY PROGRAM...
set -eu
objdump=$1 copy=$2
shift 2
status=0
for program in "$@"; do
  "$objdump" -d -j .text --no-show-raw-insn -C "$program" | awk -v program="$program" -v copy="$copy" '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); name = substr(name, 1, length(name) - 2); next }
    name ~ /^\./ { next }
    /%[xy]?mm[0-9]|[ \t](sfence|lfence|mfence|movnti|clflush|prefetch(nta|t0|t1|t2))[ \t]*$/ {
      if (copy != "-" && index(name, copy)) seen = 1
      if (name !~ /sse/ && !(name in told)) {
        told[name] = 1
        print program ": " name " uses SSE: " $0
        bad = 1
      }
    }
    END {
      if (copy != "-" && !seen) { print program ": no function named " copy " uses SSE registers"; bad = 1 }
      exit bad
    }' || status=1
done
[ $status != 0 ] || echo "SSE only in functions named for it: $*"
exit $status
