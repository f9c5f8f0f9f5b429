#!/usr/bin/env python3
"""fixrec-check --expand-tabs N against the real `expand -t N`, on random
files: the records of each are byte for byte `expand -t N FILE | fixrec W`,
and its findings and summary, the longest line's too, are those that
fixrec-check gives for expand's output, with none for tabs under --tabs.

    expand_tabs.py FIXREC FIXREC-CHECK [SEED]

The files hold tabs, backspaces, CRs, CR LFs, zero bytes and Ctrl-Zs among
plain bytes and spaces, lines longer than the width, lines across the
boundaries of fixrec-check's reads (64 KiB as stored, 1 MiB as judged), and
last lines without an LF. expand runs in the C locale, where it counts
bytes, as some systems' expand counts characters in a UTF-8 one. Skipped
where expand is not installed.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

FIXREC, CHECK = (os.path.abspath(p) for p in sys.argv[1:3])
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 1
EXPAND = shutil.which("expand")
KINDS = "cut,zero,cr,no-lf,ctrl-z,bom,utf-16,tab"
PIECES = [b"\t"] * 6 + [b"\b", b"\r", b"\r\n", b"\0", b"\x1a", b"\xc3\xa9"] + [b"a"] * 12 + [b" "] * 8 + [b"\n"] * 4


def random_text(rnd):
    shape = rnd.randrange(6)
    if shape == 0:
        return b""
    if shape == 1:
        # Tabs and long lines around the boundary of a read of the bytes as
        # stored (65536) and of one judged (1 MiB).
        size = rnd.choice([65536, 1 << 20]) + rnd.randrange(-300, 300)
        text = bytearray(rnd.choice([b"a", b" ", b"abcdefg\n"]) * size)[:size]
        for _ in range(rnd.randrange(1, 60)):
            at = rnd.randrange(max(1, size - 400), size) if rnd.randrange(2) else rnd.randrange(size)
            text[at:at + 1] = rnd.choice([b"\t", b"\t\t", b"\n", b"\r\n", b"\b\t"])
        return bytes(text)
    text = b"".join(rnd.choice(PIECES) for _ in range(rnd.randrange(1, 200)))
    # Ctrl-Zs kept rare, as the text ends at the first.
    if rnd.randrange(4):
        text = text.replace(b"\x1a", b"a")
    return text if rnd.randrange(3) else text + b"\n"


def run(args, cwd):
    r = subprocess.run([CHECK] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode, r.stdout, r.stderr


def main():
    if not EXPAND:
        print("skipped: needs expand (coreutils)")
        return 77
    rnd = random.Random(SEED)
    failures = []
    # Each pair is a folder of files, taken in one run as a tree is.
    pairs = [(n, w) for n in [1, 2, 3, 4, 8, 1000] for w in [0, 3, 8, 80]]
    with tempfile.TemporaryDirectory() as top:
        for every, width in pairs:
            folder = os.path.join(top, "n%d-w%d" % (every, width))
            src, expanded, out = (os.path.join(folder, d) for d in ("src", "exp", "out"))
            os.makedirs(src)
            os.makedirs(expanded)
            for i in range(25):
                text = random_text(rnd)
                name = "f%02d.txt" % i
                with open(os.path.join(src, name), "wb") as f:
                    f.write(text)
                with open(os.path.join(src, name), "rb") as f, open(os.path.join(expanded, name), "wb") as g:
                    subprocess.run([EXPAND, "-t", str(every)], stdin=f, stdout=g, check=True,
                                   env=dict(os.environ, LC_ALL="C"))
            common = [str(width), "--tabs", "--accept", KINDS]
            for options in [[], ["--summary"]]:
                # Both convert, so that their closing lines count the same records.
                s_status, s_out, s_err = run(common + options + ["--expand-tabs", str(every), "--convert", "out", "src"],
                                             folder)
                e_status, e_out, e_err = run(common + options + ["--convert", "out-exp", "exp"], folder)
                what = "-t %d, width %d%s" % (every, width, " --summary" if options else "")
                if (s_status, s_err) != (0, e_err) or e_status != 0:
                    failures.append("%s: status %d %r, on expand's output %d %r" % (what, s_status, s_err, e_status,
                                                                                  e_err))
                if s_out.replace(b"src/", b"exp/") != e_out:
                    failures.append("%s: findings differ\n with --expand-tabs:\n%s\n on expand's output:\n%s"
                                    % (what, s_out.decode("utf-8", "replace"), e_out.decode("utf-8", "replace")))
                if b"tab" in s_out.replace(b"--tabs", b""):
                    failures.append("%s: a tab is told, though every one is expanded:\n%s" % (what, s_out))
            for name in sorted(os.listdir(src)):
                with open(os.path.join(expanded, name), "rb") as f:
                    want = subprocess.run([FIXREC, str(width)], stdin=f, capture_output=True).stdout
                try:
                    with open(os.path.join(out, name + ".rec"), "rb") as f:
                        got = f.read()
                except OSError as e:
                    failures.append("-t %d, width %d, %s: no records: %s" % (every, width, name, e))
                    continue
                if got != want:
                    at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                              min(len(got), len(want)))
                    failures.append("-t %d, width %d, %s: records differ from byte %d (%d bytes, expand | fixrec: %d)"
                                    % (every, width, name, at, len(got), len(want)))
    for f in failures:
        print("FAIL:", f)
    print("%d folders of 25 files, seed %d: %s" % (len(pairs), SEED, "failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
