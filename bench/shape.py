#!/usr/bin/env python3
"""Tells the shape of a corpus: its lines' length before their end (mean,
median, longest), the share that end in CR LF, the lines holding a tab
and those starting with one, and the share over 80 bytes.

  shape.py FILE...
"""
import statistics
import sys


def main():
    for name in sys.argv[1:]:
        data = open(name, "rb").read()
        lines = data.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        crlf = sum(1 for x in lines if x.endswith(b"\r"))
        lengths = [len(x) - x.endswith(b"\r") for x in lines]
        tabs = sum(1 for x in lines if b"\t" in x)
        leading = sum(1 for x in lines if x.startswith(b"\t"))
        over = sum(1 for n in lengths if n > 80)
        count = len(lines)
        print(f"{name}: {len(data)} bytes, {count} lines of {statistics.mean(lengths):.1f} bytes on average"
              f" (median {statistics.median(lengths):g}, longest {max(lengths)}), CR LF {crlf / count:.1%},"
              f" a tab on {tabs} (1 in {count / tabs if tabs else 0:.0f}), starting {leading / count:.1%},"
              f" over 80 bytes {over / count:.1%}")


if __name__ == "__main__":
    main()
