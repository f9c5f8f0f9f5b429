#!/usr/bin/env python3
"""Writes the input of every case of a case table to a file of its own,
named after the case, so that bench scripts can run builds on them.

  case_inputs.py CASES DIR

The table's format is told in tests/cases.h: an in line's quoted pieces,
each perhaps *N, join; a second in line appends.
"""
import os
import re
import sys

ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", '"': b'"'}
PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"(?:\*(\d+))?\s*')


def unquote(text):
    out, i = b"", 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("latin-1")
            i += 1
        elif text[i + 1] == "x":
            out += bytes([int(text[i + 2:i + 4], 16)])
            i += 4
        else:
            out += ESCAPES[text[i + 1]]
            i += 2
    return out


def main():
    cases, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    inputs = {}
    name = None
    for line in open(cases, encoding="latin-1"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1]
            inputs[name] = b""
        elif line.startswith("in ") and name:
            rest = line[3:]
            for m in PIECE.finditer(rest):
                inputs[name] += unquote(m.group(1)) * int(m.group(2) or 1)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
