#!/usr/bin/env python3
"""Writes a tree of source files shaped like a real COBOL tree.

  tree.py DIR FILES [SEED [LINES]]

FILES files of about 14 KB (of up to LINES lines, default 600) in folders of up to 50 (and folders of those),
programs .cbl, .cob and .CBL, copybooks .cpy and .CPY, some with the stem
of a program: lines of 40 bytes on average (0 to about 200), one file in
three in CR LF, a tab on one line in 200, and about one file in two with a
line over 80 bytes, so that it has a finding at W=80. A README.txt in each
top folder, which the --name patterns of a COBOL tree leave out.
"""
import os
import random
import sys

WORDS = [b"MOVE", b"TO", b"PERFORM", b"UNTIL", b"IF", b"ELSE", b"END-IF", b"COMPUTE", b"=", b"+",
         b"WS-TOTAL", b"WS-COUNT", b"PIC", b"9(5)", b"X(30)", b"VALUE", b"SPACES", b"ZERO", b"DISPLAY",
         b"ACCEPT", b"READ", b"WRITE", b"OPEN", b"CLOSE", b"INPUT", b"OUTPUT", b"'TEXT'"]


def line(rng, long_lines):
    n = min(int(rng.expovariate(1 / 33)), 72)
    words = [b" " * 7]
    while sum(map(len, words)) < n:
        words.append(rng.choice(WORDS))
    text = b" ".join(words)[:72]
    if rng.random() < 0.005:
        text = b"\t" + text.lstrip()
    if long_lines and rng.random() < 0.05:
        text += b" " + b"X" * rng.randrange(10, 120)
    return text


def main():
    top, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    most = int(sys.argv[4]) if len(sys.argv) > 4 else 600
    for i in range(count):
        folder = os.path.join(top, "part%02d" % (i // 2500), "group%03d" % (i // 50 % 50))
        if i % 50 == 0:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(os.path.dirname(folder), "README.txt"), "wb") as f:
                f.write(b"notes\n")
        # One program in ten has a copybook of its own stem.
        stem = "PROG%05d" % (i - 1 if i % 10 == 1 else i)
        ext = {0: rng.choice(["cbl", "cob", "CBL"]), 1: "CPY"}.get(i % 10, rng.choice(["cbl", "cob", "CBL", "cpy"]))
        eol = b"\r\n" if rng.random() < 0.33 else b"\n"
        long_lines = rng.random() < 0.5
        lines = [line(rng, long_lines) for _ in range(rng.randrange(most // 6, most))]
        with open(os.path.join(folder, stem + "." + ext), "wb") as f:
            f.write(eol.join(lines) + eol)


main()
