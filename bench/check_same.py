#!/usr/bin/env python3
"""fixrec-check's findings against an earlier build's, on the corpora and on
hostile files, at widths from 0 to 2147483647: every finding the earlier
one told is told again, or is a cut that drops only spaces, and none is new.

  check_same.py OLD-FIXREC-CHECK NEW-FIXREC-CHECK CORPUS...
"""
import random
import re
import subprocess
import sys
import tempfile

old, new, corpora = sys.argv[1], sys.argv[2], sys.argv[3:]
rng = random.Random(3)
pieces = [b"a" * 79, b"b" * 81, b" " * 100, b"x" + b" " * 90, b"tab\t", b"\r", b"\0", b"\x1a", b"\xc3\xa9",
          b"\xef\xbb\xbf", b"\n", b"\r\n", b"  \t  ", b"\xff\xfe"]
folder = tempfile.mkdtemp()
files = list(corpora)
for k in range(30):
    name = "%s/hostile%d" % (folder, k)
    with open(name, "wb") as f:
        f.write(b"".join(rng.choice(pieces) for _ in range(rng.randrange(1, 400))))
    files.append(name)
cut = re.compile(rb"[^:]+:(\d+): line of \d+ bytes? is cut to \d+$")
other = spaces = 0
for name in files:
    lines = open(name, "rb").read().split(b"\n")
    for width in [0, 1, 4, 72, 80, 133, 2147483647]:
        a = subprocess.run([old, str(width), name], capture_output=True)
        b = subprocess.run([new, str(width), name], capture_output=True)
        told_a, told_b = a.stdout.splitlines(), b.stdout.splitlines()
        set_a, set_b = set(told_a), set(told_b)
        gone = [g for g in told_a if g not in set_b]
        added = [g for g in told_b if g not in set_a]
        for g in gone:
            m = cut.match(g)
            if m and lines[int(m.group(1)) - 1].replace(b"\r", b"")[width:].strip(b" ") == b"":
                spaces += 1
            else:
                other += 1
                print("told before, not now:", g)
        other += len(added)
        for g in added:
            print("new:", g)
        if (a.returncode != b.returncode) and told_b:
            other += 1
            print("status", a.returncode, "->", b.returncode, name, width)
print("%d files at 7 widths: %d cuts of spaces alone no longer told, %d other differences" % (len(files), spaces, other))
sys.exit(1 if other else 0)
