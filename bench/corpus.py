#!/usr/bin/env python3
"""Writes a benchmark corpus to standard output, the same bytes every time.

  corpus.py mixed MB      lines of 0-140 bytes, half LF, half CR LF
  corpus.py short MB      lines of 0-20 bytes, LF
  corpus.py newlines MB   nothing but LF
  corpus.py long MB       lines of 20-50 KB, LF
  corpus.py lines3000 MB  lines of 3,000 bytes, their LF included
"""
import random
import sys


def main():
    kind, megabytes = sys.argv[1], int(sys.argv[2])
    total = megabytes * 1000 * 1000
    rng = random.Random(1)
    out = sys.stdout.buffer
    if kind == "newlines":
        out.write(b"\n" * total)
        return
    # Text made of words, drawn from a fixed pool, so that generating stays quick.
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()-+*/="
    words = [bytes(rng.choice(letters) for _ in range(rng.randint(1, 12))) for _ in range(4096)]
    text = b" ".join(rng.choice(words) for _ in range(2_000_000))
    lo, hi = {"mixed": (0, 140), "short": (0, 20), "long": (20_000, 50_000),
              "lines3000": (2_999, 2_999)}[kind]
    written = 0
    chunk = []
    while written < total:
        n = rng.randint(lo, hi)
        start = rng.randrange(0, len(text) - n)
        end = b"\r\n" if kind == "mixed" and rng.random() < 0.5 else b"\n"
        line = text[start:start + n] + end
        chunk.append(line)
        written += len(line)
        if len(chunk) >= 4096:
            out.write(b"".join(chunk))
            chunk = []
    out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
