#!/usr/bin/env python3
"""fixrec-check's manual page quotes its findings and messages in the
program's own words: each quoted line, its placeholders (FILE, N, L, W,
C, K, TEXT, reason, VERSION) standing for what the program puts there, is a
line, or a part of one, that the program writes for a text that has it.

    manual_words.py MANUAL FIXREC-CHECK [LAUNCHER...]
"""
import fcntl
import os
import re
import subprocess
import sys
import tempfile

# Texts with every finding, and arguments with every message.
TEXTS = [
    b"abcdefgh\n\xc3\xa9\xc3\xa9\xc3\xa9\n",        # cuts, one inside a character
    b"ab\ncd",                                       # an unfinished last line
    b"ab\ncd\x1a",                                   # one before a Ctrl-Z
    b"ab\n\x1acd\n",                                 # bytes after a Ctrl-Z
    b"a\0b\n",                                       # a zero byte
    b"a\rb\n",                                       # a lone CR
    b"a\rb\rc\nd\n",                                 # several in a line
    b"one\rtwo\rthree\r",                            # lines that end in CR alone
    b"\xef\xbb\xbfab\n",                             # UTF-8's byte order mark
    b"\xff\xfea\0b\0\n\0",                           # UTF-16 with its mark
    b"\0a\0b\0\n",                                   # UTF-16, big-endian
    b"a\tb\n\t\tb\n",                                 # a tab, and several (--tabs)
]
# Each text is also read with these, for their findings' words and the summary's.
OPTIONS = [[], ["--tabs"], ["--summary"], ["--widths", "2,4"]]
ARGS = [["--version"], ["80x"], ["4", "no-such-file"]]
PLACEHOLDERS = {"FILE": r"[^:]+", "N": r"[0-9]+", "L": r"[0-9]+", "W": r"[0-9]+", "C": r"[0-9]+",
                "K": r"[0-9]+", "TEXT": r'(?:[^"\\]|\\.)*', "reason": r".+", "VERSION": r"[0-9][0-9.]*"}


def quotes(manual):
    """The lines quoted with .Dq, as text, less trailing punctuation."""
    for line in open(manual, encoding="utf-8"):
        if not line.startswith(".Dq "):
            continue
        q = line[4:].rstrip("\n")
        q = re.sub(r" [.,;]$", "", q)
        q = q.replace("\\&", "").replace("\\e", "\\").replace("\\-", "-").replace("\\(dq", '"').replace("\\ ", " ")
        yield q


def pattern(quote):
    words = re.split(r"\b(" + "|".join(PLACEHOLDERS) + r")\b", quote)
    return "".join(PLACEHOLDERS[w] if w in PLACEHOLDERS else re.escape(w) for w in words)


def main():
    manual, program, launcher = sys.argv[1], sys.argv[2], sys.argv[3:]
    written = []
    for text in TEXTS:
        for width in ["4", "2"]:
            for options in OPTIONS:
                r = subprocess.run(launcher + [program] + options + [width], input=text, capture_output=True,
                                   timeout=60)
                written += (r.stdout + r.stderr).decode("utf-8", "replace").splitlines()
    for args in ARGS:
        r = subprocess.run(launcher + [program] + args, input=b"", capture_output=True, timeout=60)
        written += (r.stdout + r.stderr).decode("utf-8", "replace").splitlines()
    # Output that cannot be written; the file standard output writes to.
    with open(os.devnull, "rb") as nothing, open("/dev/full", "wb") as full:
        r = subprocess.run(launcher + [program, "--version"], stdin=nothing, stdout=full, stderr=subprocess.PIPE,
                           timeout=60)
        written += r.stderr.decode("utf-8", "replace").splitlines()
    with tempfile.TemporaryDirectory() as folder:
        both = os.path.join(folder, "both.txt")
        with open(both, "wb") as f:
            f.write(b"abcdef\n")
        with open(both, "rb") as i, open(both, "ab") as o:
            r = subprocess.run(launcher + [program, "4"], stdin=i, stdout=o, stderr=subprocess.PIPE, timeout=60)
        written += r.stderr.decode("utf-8", "replace").splitlines()
        # Two files with one name of records, and one held back; the first of two records.
        for name, text in [("a/x.txt", b"ab\ncd\n"), ("b/x.txt", b"ab\n"), ("b/y.txt", b"abcdef\n")]:
            os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(text)
        for options in [[], ["--summary"]]:
            r = subprocess.run(launcher + [program, "4"] + options + ["--convert", "out", "a/x.txt", "b"], cwd=folder,
                               capture_output=True, timeout=60)
            written += (r.stdout + r.stderr).decode("utf-8", "replace").splitlines()
        # What --convert refuses: a link where records go, a file where a folder should be, a run that
        # holds the folder already; and records that no file gives, told and then pruned.
        def convert(*args):
            r = subprocess.run(launcher + [program, "4"] + list(args), cwd=folder, capture_output=True, timeout=60)
            written.extend((r.stdout + r.stderr).decode("utf-8", "replace").splitlines())
        os.makedirs(os.path.join(folder, "refused"))
        os.symlink(os.path.join(folder, "elsewhere"), os.path.join(folder, "refused", "x.txt.rec"))
        open(os.path.join(folder, "plain"), "wb").close()
        with open(os.path.join(folder, "out", "gone.txt.rec"), "wb") as f:
            f.write(b"ab  \r\n")
        convert("--convert", "refused", "a/x.txt")
        convert("--convert", "plain", "a/x.txt")
        convert("--convert", "out", "a")
        convert("--prune", "--convert", "out", "a")
        # Names a list does not take, and a list for --null read without it.
        with open(os.path.join(folder, "list"), "wb") as f:
            f.write(b"/no/such.txt\nb/../a/x.txt\nb\n")
        with open(os.path.join(folder, "zeros"), "wb") as f:
            f.write(b"a/x.txt\0")
        convert("--files-from", "list")
        convert("--files-from", "zeros")
        with open(os.path.join(folder, "out", ".fixrec-check.lock"), "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            convert("--convert", "out", "a")
    written = [w.rstrip("\r") for w in written]
    failed = 0
    for q in quotes(manual):
        # A fragment, such as a clause that ends a finding, is part of a line.
        whole = not q.startswith((",", ":")) and " " in q
        p = re.compile(("^" + pattern(q) + "$") if whole else pattern(q))
        if any(p.search(w) for w in written):
            print("ok:", q)
        else:
            failed = 1
            print("FAIL: the manual quotes words the program never writes:", q)
    if failed:
        print("what it wrote:", *sorted(set(written)), sep="\n  ")
    return failed


if __name__ == "__main__":
    sys.exit(main())
