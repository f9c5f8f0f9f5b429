#!/usr/bin/env python3
"""Writes a benchmark corpus to standard output, the same bytes every time.

  corpus.py mixed MB      lines of 0-140 bytes, half LF, half CR LF
  corpus.py short MB      lines of 0-20 bytes, LF
  corpus.py newlines MB   nothing but LF
  corpus.py long MB       lines of 20-50 KB, LF
  corpus.py lines3000 MB  lines of 3,000 bytes, their LF included
  corpus.py tabbed MB     the mixed lines with a tab before each: 1-141 bytes
  corpus.py source MB     lines shaped like source code, below
  corpus.py indented MB   the source lines with a tab before every other one

The source lines: 40 bytes on average before their line end, from 0 to
200, skewed (the median near 38, one line in 20 over 80 bytes, one in 12
blank), words, spaces and punctuation indented by spaces four at a time,
the depth wandering from line to line. They come in files of 20 to 1,000
lines, each file all LF or all CR LF: CR LF whenever the lines so far
hold less than 30% in CR LF. A tab stands somewhere on one line in 200.
bench/shape.py tells a corpus's shape.

MB is in units of 10^6 bytes; a corpus ends with the line that reaches
it, so that it is a few bytes longer.
"""
import math
import random
import sys

# Tokens of a C-like language, for the source corpora.
TOKENS = (b"if ( ) { } ; , = == != < > <= -> :: + - * / % && || ! & return const auto int "
          b"std::size_t for while else case break static struct void char unsigned bool true "
          b"false nullptr #include // /* */ \"%s\" 0 1 16 512 '\\n'").split()


def source_lines(rng, total, tabbed_every_other):
    """Yields the source corpus's lines, their ends included, to total bytes."""
    letters = "abcdefghijklmnopqrstuvwxyz_"
    names = [("".join(rng.choice(letters) for _ in range(rng.randint(1, 14)))).encode() for _ in range(2048)]
    pool = TOKENS * 20 + names
    text = b" ".join(rng.choice(pool) for _ in range(1_000_000))
    written = 0
    index = 0
    crlf = 0
    while written < total:
        # A file in CR LF whenever those so far hold less than 30% of the lines.
        end = b"\r\n" if crlf < 0.3 * index else b"\n"
        depth = 0
        for _ in range(rng.randint(20, 1000)):
            depth = min(max(depth + rng.choice((-1, 0, 0, 0, 1)), 0), 5)
            n = 0 if rng.random() < 0.08 else min(int(rng.lognormvariate(math.log(40.3), 0.435)), 200)
            indent = min(4 * depth, n // 2)
            start = text.find(b" ", rng.randrange(0, len(text) - 400)) + 1
            line = b" " * indent + text[start:start + n - indent]
            if n and rng.random() < 0.0054:  # one line in 200, blank ones counted
                at = rng.randrange(n)
                line = line[:at] + b"\t" + line[at + 1:]
            if tabbed_every_other and index % 2:
                line = b"\t" + line
            line += end
            index += 1
            crlf += len(end) - 1
            written += len(line)
            yield line
            if written >= total:
                return


def main():
    kind, megabytes = sys.argv[1], int(sys.argv[2])
    total = megabytes * 1000 * 1000
    rng = random.Random(1)
    out = sys.stdout.buffer
    if kind == "newlines":
        out.write(b"\n" * total)
        return
    if kind in ("source", "indented"):
        lines = source_lines(rng, total, kind == "indented")
        while chunk := b"".join(line for _, line in zip(range(4096), lines)):
            out.write(chunk)
        return
    # Text made of words, drawn from a fixed pool, so that generating stays quick.
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()-+*/="
    words = [bytes(rng.choice(letters) for _ in range(rng.randint(1, 12))) for _ in range(4096)]
    text = b" ".join(rng.choice(words) for _ in range(2_000_000))
    lo, hi = {"mixed": (0, 140), "tabbed": (0, 140), "short": (0, 20), "long": (20_000, 50_000),
              "lines3000": (2_999, 2_999)}[kind]
    written = 0
    chunk = []
    while written < total:
        n = rng.randint(lo, hi)
        start = rng.randrange(0, len(text) - n)
        end = b"\r\n" if kind in ("mixed", "tabbed") and rng.random() < 0.5 else b"\n"
        line = text[start:start + n] + end
        if kind == "tabbed":
            line = b"\t" + line
        chunk.append(line)
        written += len(line)
        if len(chunk) >= 4096:
            out.write(b"".join(chunk))
            chunk = []
    out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
