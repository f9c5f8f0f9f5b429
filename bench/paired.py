#!/usr/bin/env python3
"""Times two shell commands in pairs and writes the ratio of each pair.

  paired.py [--cpu N] PAIRS OUT.json 'COMMAND A' 'COMMAND B'

One run of each first, not counted; then PAIRS pairs, A before B in one
pair and B before A in the next, so that a machine whose speed drifts
slows both sides of a pair alike. OUT.json holds each pair's wall times
and A/B; the median of those ratios is the figure to quote, with its
quartiles beside it ("q1", "q3") to show how far the pairs spread, and
each side's median time ("a_median", "b_median").

To pin both commands to one processor, run it under taskset: its
children inherit the mask. Or give --cpu N: the commands then run on
processor N alone, set in the child before it starts the shell, and the
timer stays where it was started (taskset -c M), off the processor it
times.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def wall(command, cpu=None):
    """The wall time of one run of command; on processor cpu alone, if given."""
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], check=True, preexec_fn=pin)
    return time.perf_counter() - start


def main():
    args = sys.argv[1:]
    cpu = None
    if args[:1] == ["--cpu"]:
        cpu, args = int(args[1]), args[2:]
    pairs, out, a, b = int(args[0]), args[1], args[2], args[3]
    wall(a, cpu)
    wall(b, cpu)
    rows = []
    for i in range(pairs):
        if i % 2 == 0:
            ta, tb = wall(a, cpu), wall(b, cpu)
        else:
            tb, ta = wall(b, cpu), wall(a, cpu)
        rows.append({"a": ta, "b": tb, "ratio": ta / tb})
    ratios = [r["ratio"] for r in rows]
    q1, _, q3 = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
    with open(out, "w") as f:
        json.dump({"a": a, "b": b, "pairs": rows,
                   "median": statistics.median(ratios), "q1": q1, "q3": q3,
                   "a_median": statistics.median(r["a"] for r in rows),
                   "b_median": statistics.median(r["b"] for r in rows)}, f, indent=1)


if __name__ == "__main__":
    main()
