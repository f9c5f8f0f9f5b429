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
  corpus.py cobol MB      lines shaped like fixed-format COBOL, below

The source lines: 40 bytes on average before their line end, from 0 to
200, skewed (the median near 38, one line in 20 over 80 bytes, one in 12
blank), words, spaces and punctuation indented by spaces four at a time,
the depth wandering from line to line. They come in files of 20 to 1,000
lines, each file all LF or all CR LF: CR LF whenever the lines so far
hold less than 30% in CR LF. A tab stands somewhere on one line in 200.

The cobol lines: 39 bytes on average before their line end (the median
near 33), in the columns of fixed-format COBOL: 1-6 the sequence area,
7 the indicator, 8-11 area A, 12-72 area B, 73-80 the identification.
Trailing spaces are dropped, as editors drop them. One line in 14 is
blank, one in 7 a comment (* in column 7), and the rest are divisions
and sections, paragraph names in area A, data descriptions (levels 01
to 88, PIC X(10), VALUE SPACES) and statements in area B (MOVE, PERFORM
THRU, IF, DISPLAY of a literal), indented three at a time. One line in
30 runs on past column 72 with a literal or a comment's words: the
long tail, some 2.7% of lines over 80 bytes, the longest near 500. They
come in files of 50 to 2,000 lines, each all LF or all CR LF: CR LF
whenever the lines so far hold less than 31% in CR LF. One file in
three numbers its lines in columns 1-6 (blank lines keep the number),
and one in 12 puts its program's name in columns 73-80 of every
non-blank line that ends by 72. A tab stands somewhere on one line in
400.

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


# COBOL's words and the shapes of its statements, for the cobol corpus.
COBOL_VERBS = (b"MOVE ADD SUBTRACT COMPUTE PERFORM DISPLAY ACCEPT IF ELSE END-IF EVALUATE WHEN "
               b"END-EVALUATE READ WRITE OPEN CLOSE CALL GO STRING INITIALIZE SET INSPECT").split()
COBOL_DIVISIONS = (b"IDENTIFICATION DIVISION.", b"ENVIRONMENT DIVISION.", b"DATA DIVISION.",
                   b"PROCEDURE DIVISION.", b"WORKING-STORAGE SECTION.", b"FILE SECTION.",
                   b"LINKAGE SECTION.", b"CONFIGURATION SECTION.", b"INPUT-OUTPUT SECTION.",
                   b"FILE-CONTROL.", b"PROGRAM-ID.", b"AUTHOR.")
COBOL_PICTURES = (b"PIC X(10)", b"PIC X(30)", b"PIC X", b"PIC 9(4)", b"PIC 9(7)V99", b"PIC S9(9) COMP",
                  b"PIC S9(5)V99 COMP-3", b"PIC 99", b"PIC ZZZ,ZZ9.99", b"PIC X(80)")
COBOL_VALUES = (b"VALUE SPACES", b"VALUE ZEROS", b"VALUE 'Y'", b"VALUE 0", b"VALUE HIGH-VALUES", b"")


def cobol_lines(rng, total):
    """Yields the cobol corpus's lines, their ends included, to total bytes."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    def name():
        parts = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 6))) for _ in range(rng.randint(1, 3))]
        return "-".join(parts).encode()

    names = [name() for _ in range(2048)]
    prose = [("".join(rng.choice(letters + "      ") for _ in range(rng.randint(1, 9)))).strip().encode() or b"A"
             for _ in range(512)]

    def statement():
        verb = rng.choice(COBOL_VERBS)
        a, b = rng.choice(names), rng.choice(names)
        if verb == b"MOVE":
            return b"MOVE " + rng.choice((a, b"SPACES", b"ZEROS", b"'N'")) + b" TO " + b
        if verb == b"PERFORM":
            return b"PERFORM " + a + rng.choice((b"", b" THRU " + b + b"-EXIT", b" UNTIL " + b + b" = 'Y'"))
        if verb in (b"ADD", b"SUBTRACT"):
            return verb + b" " + a + (b" TO " if verb == b"ADD" else b" FROM ") + b
        if verb == b"COMPUTE":
            return b"COMPUTE " + a + b" = " + b + b" * " + rng.choice(names) + b" + 1"
        if verb == b"IF":
            return b"IF " + a + rng.choice((b" = ", b" > ", b" NOT = ")) + rng.choice((b, b"ZERO", b"'Y'"))
        if verb == b"DISPLAY":
            return b"DISPLAY '" + b" ".join(rng.choice(prose) for _ in range(rng.randint(1, 5))) + b"' " + a
        if verb in (b"ELSE", b"END-IF", b"END-EVALUATE"):
            return verb
        return verb + b" " + a

    written = index = crlf = 0
    while written < total:
        # A file in CR LF whenever those so far hold less than 31% of the lines.
        end = b"\r\n" if crlf < 0.31 * index else b"\n"
        numbered = rng.random() < 0.35   # columns 1-6 a sequence number
        tagged = rng.random() < 0.08     # columns 73-80 the program's name
        tag = b"".join(rng.choice(letters).encode() for _ in range(rng.randint(4, 8))).ljust(8, b"0")
        depth = 0
        for n in range(rng.randint(50, 2000)):
            r = rng.random()
            if r < 0.07:
                body = b""
            elif r < 0.21:   # a comment: * in column 7
                body = b"*" + b" ".join(rng.choice(prose) for _ in range(rng.randint(0, 8)))
            elif r < 0.24:
                body = b" " + rng.choice(COBOL_DIVISIONS)
            elif r < 0.30:   # a paragraph's name, in area A
                body = b" " + rng.choice(names) + b"."
                depth = 0
            elif r < 0.50:   # a data description
                level = rng.choice((b"01", b"05", b"05", b"10", b"10", b"15", b"88"))
                body = (b" " + b" " * (4 * min(int(level) // 5, 3)) + level + b"  " + rng.choice(names).ljust(20)
                        + b" " + rng.choice(COBOL_PICTURES) + b" " + rng.choice(COBOL_VALUES)).rstrip() + b"."
            else:            # a statement, in area B
                depth = min(max(depth + rng.choice((-1, 0, 0, 0, 1)), 0), 4)
                body = b"     " + b"   " * depth + statement()
                if rng.random() < 0.3:
                    body += b"."
            if body and rng.random() < 0.035:  # the long tail: a literal or a comment run on past column 72
                body += b" " + b" ".join(rng.choice(prose) for _ in range(int(rng.lognormvariate(2.6, 0.5))))
            margin = b"%06d" % (10 * n + 10) if numbered else b"      "
            line = margin + body if body or numbered else b""
            if tagged and body and len(line) <= 72:
                line = line.ljust(72) + tag
            if line and rng.random() < 0.0027:  # one line in 400, blank ones counted
                at = rng.randrange(len(line))
                line = line[:at] + b"\t" + line[at + 1:]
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
    if kind in ("source", "indented", "cobol"):
        lines = cobol_lines(rng, total) if kind == "cobol" else source_lines(rng, total, kind == "indented")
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
