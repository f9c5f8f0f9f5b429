#!/usr/bin/env python3
"""Times two shell commands in pairs and writes the ratio of each pair.

  paired.py PAIRS OUT.json 'COMMAND A' 'COMMAND B'

One run of each first, not counted; then PAIRS pairs, A before B in one
pair and B before A in the next, so that a machine whose speed drifts
slows both sides of a pair alike. OUT.json holds each pair's wall times
and A/B; the median of those ratios is the figure to quote, with its
quartiles beside it ("q1", "q3") to show how far the pairs spread, and
each side's median time ("a_median", "b_median").

To pin both commands to one processor, run it under taskset: its
children inherit the mask.
"""
import json
import statistics
import subprocess
import sys
import time


def wall(command):
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], check=True)
    return time.perf_counter() - start


def main():
    pairs, out, a, b = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    wall(a)
    wall(b)
    rows = []
    for i in range(pairs):
        if i % 2 == 0:
            ta, tb = wall(a), wall(b)
        else:
            tb, ta = wall(b), wall(a)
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
