#!/bin/sh
# That a launcher runs programs as a processor without SSE2: PROBE, which
# runs one SSE2 instruction, runs natively and is stopped by SIGILL under
# LAUNCHER (status 128 + 4 from the shell).
#   tests/sigill.sh "LAUNCHER" PROBE
set -u
launcher=$1 probe=$2
"$probe" || { echo "$probe does not run natively"; exit 1; }
# shellcheck disable=SC2086
$launcher "$probe"
status=$?
if [ "$status" != 132 ]; then
  echo "$probe under $launcher: status $status, not SIGILL"
  exit 1
fi
echo "$probe under $launcher: SIGILL, as it should be"
