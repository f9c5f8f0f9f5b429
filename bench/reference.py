#!/usr/bin/env python3
"""fixrec's output computed the plain way, for checking: reference.py W < in > out."""
import sys


def main():
    width = max(int(sys.argv[1]), 0)
    out = sys.stdout.buffer
    pending = b""
    for chunk in iter(lambda: sys.stdin.buffer.read(1 << 20), b""):
        end = chunk.find(b"\x1a")
        text = pending + (chunk if end < 0 else chunk[:end]).replace(b"\r", b"")
        lines = text.split(b"\n")
        pending = lines.pop()
        out.write(b"".join(line.split(b"\0", 1)[0][:width].ljust(width) + b"\r\n" for line in lines))
        if end >= 0:
            break


if __name__ == "__main__":
    main()
