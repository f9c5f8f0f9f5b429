#!/usr/bin/env python3
"""Writes a tree of source files shaped like a real COBOL tree.

  tree.py DIR FILES [SEED [LINES]]
  tree.py --migration DIR FILES [SEED]

FILES files of about 14 KB (of up to LINES lines, default 600) in folders of up to 50 (and folders of those),
programs .cbl, .cob and .CBL, copybooks .cpy and .CPY, some with the stem
of a program: lines of 40 bytes on average (0 to about 200), one file in
three in CR LF, a tab on one line in 200, and about one file in two with a
line over 80 bytes, so that it has a finding at W=80. A README.txt in each
top folder, which the --name patterns of a COBOL tree leave out.

--migration writes instead the tree that a team moving its sources to a
record system starts from (bench/migrate.sh converts it): FILES files of
fixed-format programs and copybooks, 20 to 400 lines each, in systems of
nested folders (SYS/src/batch/mod01/old, of mixed case), programs .cbl,
.CBL and .cob, copybooks .cpy and .CPY, a stem now and then in more than
one folder. Half of them carry sequence numbers in columns 1 to 6, and
one in four identification text in columns 73 to 80 on every line. One
file in three is in CR LF, one in twenty lacks its last LF, one in six was
typed with tabs (a tab after the sequence number or at the line's start,
some lines past 80 columns only once it is expanded to every eighth).
About half the files have lines past column 80 of three kinds, one or
two kinds to a file: code that runs on past 80, comment lines (* in
column 7) past 80, and lines whose code ends by 72, with identification
in 73 to 80 and more text after it, whose cuts drop only columns 81 and
after of such a line. A few lines end in spaces past 80, which no cut
loses. It prints the tree's shape. The same bytes every time for a seed.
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


SYSTEMS = ["ACCTS", "billing", "Payroll", "Inventory", "hr"]
COMMENTS = [b"CHANGED", b"FOR", b"THE", b"NEW", b"RATE", b"TABLE", b"SEE", b"TICKET", b"OLD", b"LOGIC",
            b"REMOVED", b"KEEP", b"IN", b"STEP", b"WITH", b"CALLER", b"AUDIT", b"1998", b"Y2K", b"FIX"]


def words(rng, pool, n):
    """Words of pool joined by single spaces until the text is at least n bytes."""
    text = rng.choice(pool)
    while len(text) < n:
        text += b" " + rng.choice(pool)
    return text


def migration_folders(rng):
    folders = []
    for system in SYSTEMS:
        for area in ("src/batch", "src/online", "copy"):
            for m in range(rng.randrange(2, 5)):
                folder = "%s/%s/%s%02d" % (system, area, rng.choice(["mod", "MOD", "Mod"]), m + 1)
                folders.append(folder)
                if rng.random() < 0.3:
                    folders.append(folder + "/old")
    return folders


def migration_file(rng, ident, shape):
    """The bytes of one fixed-format source file, and the kinds of its long lines."""
    seq = rng.random() < 0.5
    tabs = rng.random() < 1 / 6
    ident_all = rng.random() < 0.25
    eol = b"\r\n" if rng.random() < 1 / 3 else b"\n"
    r = rng.random()
    kinds = [] if r < 0.45 else [["comment"], ["ident"], ["comment", "ident"], ["code"], ["code", "comment"],
                                  ["code", "ident"]][int((r - 0.45) / 0.55 * 6)]
    count = rng.randrange(20, 401)
    long_at = {rng.randrange(count): rng.choice(kinds) for _ in range(rng.randrange(1, 6))} if kinds else {}
    lines = []
    kinds = set()
    for n in range(count):
        area = b"%06d" % (n * 10 + 100) if seq else b" " * 6
        kind = long_at.get(n)
        r = rng.random()
        if kind == "code":
            text = area + b" " * 5 + words(rng, WORDS, rng.randrange(81, 130) - 11)
        elif kind == "comment":
            text = area + b"* " + words(rng, COMMENTS, rng.randrange(81, 140) - 8)
        elif kind == "ident":
            text = (area + b" " * 5 + words(rng, WORDS, rng.randrange(10, 55)))[:72].ljust(72) + ident
            text += b" " + words(rng, COMMENTS, rng.randrange(5, 40))
        elif r < 0.08:
            text = b""
        elif r < 0.2:
            text = area + b"* " + words(rng, COMMENTS, rng.randrange(10, 60))
        else:
            text = area + b" " * rng.choice([1, 5]) + words(rng, WORDS, rng.randrange(8, 50))
        if kind is None and text:
            text = text[:72]
            if ident_all:
                text = text.ljust(72) + ident
            elif r > 0.999:
                text = text.ljust(80) + b" " * rng.randrange(1, 6)
                shape["spaces past 80"] += 1
        if tabs and kind in (None, "code") and text[6:11] == b" " * 5 and rng.random() < 0.3:
            # What a tab-typed line looks like: a tab after the sequence
            # area, or at the start where there is none.
            text = (text[:6] + b"\t" + text[11:]) if seq else (b"\t" + text[11:])
            if kind is None and not ident_all and rng.random() < 0.03:
                # 80 bytes or less as stored, past 80 once the tab is
                # expanded: a tab after column 6 adds a column, one at the
                # start 7.
                text = (text + b" " + words(rng, WORDS, 80))[:80 if seq else rng.randrange(74, 81)]
                text = text[:-1] + b"."
                kind = "code"
                shape["past 80 only once expanded"] += 1
        if kind:
            shape[kind] += 1
            kinds.add(kind)
        lines.append(text)
    if not lines[-1]:
        lines[-1] = b" " * 6 + b"* END OF MEMBER"
    body = eol.join(lines)
    if rng.random() < 0.05:
        shape["files without their last LF"] += 1
    else:
        body += eol
    shape["lines"] += count
    shape["files in CR LF"] += eol == b"\r\n"
    shape["files with tabs"] += b"\t" in body
    shape["lines with tabs"] += sum(b"\t" in text for text in lines)
    return body, kinds


def migration(top, count, seed):
    rng = random.Random(seed)
    folders = migration_folders(rng)
    shape = dict.fromkeys(["lines", "files in CR LF", "files with tabs", "lines with tabs", "files without their last LF", "code",
                           "comment", "ident", "past 80 only once expanded", "spaces past 80"], 0)
    by_kinds = {}
    names = set()
    for i in range(count):
        folder = folders[i % len(folders)]
        copy = "/copy/" in folder
        while True:
            ext = rng.choice(["cpy", "CPY"] if copy else ["cbl", "CBL", "cob", "cbl", "CBL", "cpy"])
            prefix = folder.split("/")[0][:3]
            stem = "%s%04d" % (prefix.upper() if ext.isupper() else prefix.lower(), rng.randrange(count // 2))
            name = os.path.join(top, folder, stem + "." + ext)
            if name not in names:
                break
        names.add(name)
        os.makedirs(os.path.dirname(name), exist_ok=True)
        body, kinds = migration_file(rng, b"%s%05d" % (prefix.upper().encode(), i), shape)
        key = "+".join(sorted(kinds)) or "none"
        by_kinds[key] = by_kinds.get(key, 0) + 1
        with open(name, "wb") as f:
            f.write(body)
    for system in SYSTEMS:
        # Files of the tree that are not COBOL, which the --name patterns leave out.
        with open(os.path.join(top, system, "README.txt"), "wb") as f:
            f.write(b"notes\n")
        with open(os.path.join(top, system, "RUN%s.jcl" % system.upper()), "wb") as f:
            f.write(b"//RUN JOB " + b"X" * 90 + b"\n")
    stems = {}
    for name in names:
        stems[os.path.basename(name).lower()] = stems.get(os.path.basename(name).lower(), 0) + 1
    print("%d files in %d folders that hold files, %d lines" % (count, len({os.path.dirname(n) for n in names}), shape["lines"]))
    print("; ".join("%s %d" % (k, shape[k]) for k in ["files in CR LF", "files with tabs", "lines with tabs",
                                                       "files without their last LF"]))
    print("lines past 80: code %d (%d of them only once a tab is expanded), comment %d, identification and more %d;"
          " %d more end in spaces past 80" % (shape["code"], shape["past 80 only once expanded"], shape["comment"],
                                              shape["ident"], shape["spaces past 80"]))
    print("files by the kinds of their lines past 80: " + ", ".join("%s %d" % (k, by_kinds[k]) for k in sorted(by_kinds)))
    print("names in more than one folder: %d" % sum(1 for v in stems.values() if v > 1))


def main():
    if sys.argv[1] == "--migration":
        migration(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1)
        return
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
