#!/usr/bin/env python3
"""fixrec-check over trees on POSIX: folders walked in order, hidden names
and links left out, --convert's records byte for byte fixrec's, never a
partial or stale one, and the failures that end one file and not the run.

    check_tree.py FIXREC FIXREC-CHECK [SEED]

Every record file is compared with what `fixrec W < FILE` itself writes.
"""
import fcntl
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

FIXREC, CHECK = (os.path.abspath(p) for p in sys.argv[1:3])
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 1
failures = []


def run(args, cwd, user=None):
    cmd = [CHECK] + args
    if user:
        cmd = ["setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"] + cmd
    r = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def records_of(path, width):
    with open(path, "rb") as f:
        return subprocess.run([FIXREC, str(width)], stdin=f, capture_output=True).stdout


def write(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


# The lock of the runs that convert into a folder, which stays there.
LOCK = ".fixrec-check.lock"


def rec_files(outdir):
    found = []
    for folder, _, names in os.walk(outdir):
        found += [os.path.relpath(os.path.join(folder, n), outdir) for n in names]
    return sorted(n for n in found if n != LOCK)


def expect(what, got, wanted):
    if got != wanted:
        failures.append(what)
        print("FAIL: %s\n  got:      %r\n  expected: %r" % (what, got, wanted))
    else:
        print("ok: " + what)


CLEAN = b"       IDENTIFICATION DIVISION.\r\n       PROGRAM-ID. A.\n"
CUT = b"x" * 100 + b"\n"
TREE = {
    "src/b.cbl": CLEAN,
    "src/A.CBL": CLEAN,
    "src/a/z.cpy": CLEAN,
    "src/a/y.COB": CUT,
    "src/a/notes.txt": b"free text\n",
    "src/.git/x.cbl": CLEAN,
    "src/a/.hidden.cbl": CLEAN,
}


def fresh(files=TREE):
    d = tempfile.mkdtemp()
    os.chmod(d, 0o755)
    write(d, files)
    return d


def walk_cases():
    d = fresh()
    os.symlink("..", os.path.join(d, "src/a/up"))
    os.symlink("b.cbl", os.path.join(d, "src/link.cbl"))
    status, out, err = run(["--name", "*.cbl", "--name", "*.cob", "--name", "*.cpy", "80", "src"], d)
    expect("walk: sorted by name, hidden names and links left out, --name any case",
           (status, out, err), (1, "src/a/y.COB:1: line of 100 bytes is cut to 80\n", ""))
    write(d, {n: CUT for n in ["order/b.cbl", "order/a b.cbl", "order/A.CBL", "order/a/z.cpy", "order/a/Y.cpy"]})
    status, out, err = run(["80", "order/"], d)
    expect("walk: each folder's names sorted by their bytes, a folder's files in its place",
           [line.split(":")[0] for line in out.splitlines()],
           ["order/A.CBL", "order/a/Y.cpy", "order/a/z.cpy", "order/a b.cbl", "order/b.cbl"])
    status, out, err = run(["80", "--", "src"], d)
    expect("walk without --name takes every regular file", status, 1)
    status, out, err = run(["80", "src/A.CBL", "src/a/notes.txt"], d)
    expect("files named are taken whatever --name says", (status, err), (0, ""))
    status, out, err = run(["--name", "*.txt", "80", "src/a/y.COB"], d)
    expect("a file named is taken though --name leaves it out", status, 1)

    o = os.path.join(d, "out")
    status, out, err = run(["80", "--name", "*.cbl", "--name", "*.cob", "--name", "*.cpy", "--convert", "out", "src"], d)
    expect("convert: status and words", (status, err), (1, ""))
    expect("convert: one record file for each clean file, named below the folder",
           rec_files(o), ["A.CBL.rec", "a/z.cpy.rec", "b.cbl.rec"])
    for rel in ["A.CBL", "a/z.cpy", "b.cbl"]:
        with open(os.path.join(o, rel + ".rec"), "rb") as f:
            expect("convert: %s's records are fixrec's" % rel, f.read(), records_of(os.path.join(d, "src", rel), 80))

    # The same run into a folder inside the tree takes none of its own records.
    status, out, err = run(["80", "--convert", "src/out", "src"], d)
    inner = rec_files(os.path.join(d, "src/out"))
    status2, out2, err2 = run(["80", "--convert", "src/out", "src"], d)
    expect("OUTDIR inside the tree is left out of the walk",
           (status2, err2, rec_files(os.path.join(d, "src/out"))), (1, "", inner))
    shutil.rmtree(d)


def convert_cases():
    d = fresh({"one/x.cbl": CLEAN, "two/x.cbl": CLEAN, "two/y.cbl": CUT, "t/x.cbl": CLEAN})
    o = os.path.join(d, "out")
    # A held back file's records of an earlier run go, and what a killed
    # run left; a name of another form is no run's.
    write(o, {"y.cbl.rec": b"stale", "x.cbl.rec.partial-k2v9qz": b"killed", "deep/q.cbl.rec.partial-0a1b2c": b"killed",
              "x.cbl.rec.partial": b"mine"})
    status, out, err = run(["80", "--convert", "out", "one/x.cbl", "two"], d)
    expect("two files with one records name: status 2 for the second, the first's records stay",
           (status, err), (2, "fixrec-check: two/x.cbl: out/x.cbl.rec holds the records of one/x.cbl already\n"))
    with open(os.path.join(o, "x.cbl.rec"), "rb") as f:
        expect("the first's records are kept", f.read(), records_of(os.path.join(d, "one/x.cbl"), 80))
    expect("a held back file has no records, not even an earlier run's, and a killed run's partial ones are gone",
           rec_files(o), ["x.cbl.rec", "x.cbl.rec.partial"])
    status, out, err = run(["80", "--convert", "out", "t", "t"], d)
    expect("the same folder twice", (status, err),
           (2, "fixrec-check: t/x.cbl: out/x.cbl.rec holds the records of t/x.cbl already\n"))

    status, out, err = run(["80", "--convert", "out"], d)
    expect("standard input is not converted", (status, out, err.split(" (")[0]),
           (2, "", "fixrec-check: standard input cannot be converted"))
    status, out, err = run(["80", "--convert", "out", "-"], d)
    expect("nor is '-'", status, 2)

    # Records that cannot be written, as they pass the size a process may
    # write: no partial file is left, the others go on.
    write(d, {"full/a.cbl": CLEAN * 1000, "full/b.cbl": CLEAN})

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
    r = subprocess.run([CHECK, "80", "--convert", "out", "full"], cwd=d, stdin=subprocess.DEVNULL,
                       capture_output=True, preexec_fn=small_files)
    expect("records that cannot be written: status 2, told, no partial file, the next file converted",
           (r.returncode, r.stderr, rec_files(o)),
           (2, b"fixrec-check: out/a.cbl.rec: File too large\n", ["b.cbl.rec", "x.cbl.rec", "x.cbl.rec.partial"]))
    shutil.rmtree(d)


def outdir_cases():
    d = fresh({"src/a.cbl": CLEAN, "src/notes.partial": b"mine", ".git/index.partial": b"mine"})
    # Into the folder above the tree: its other files are not what a run left.
    status, out, err = run(["80", "--name", "*.cbl", "--convert", ".", "src"], d)
    expect("OUTDIR holding the tree: a run sweeps its .rec.partial files and no other",
           (status, err, rec_files(d)), (0, "", [".git/index.partial", "a.cbl.rec", "src/a.cbl", "src/notes.partial"]))
    status, out, err = run(["80", "--convert", "src", "src"], d)
    expect("a folder named that is OUTDIR itself: status 2 and told, as nothing in it is taken",
           (status, out, err), (2, "", "fixrec-check: src: is the output folder\n"))

    # A file that cannot be read, as it is standard output: none of its records, not even an earlier run's.
    o = os.path.join(d, "out")
    write(o, {"a.cbl.rec": b"stale"})
    with open(os.path.join(d, "src/a.cbl"), "ab") as f:
        r = subprocess.run([CHECK, "80", "--convert", "out", "src/a.cbl"], cwd=d, stdout=f, stderr=subprocess.PIPE)
    expect("a file that is standard output: status 2, told, no records", (r.returncode, r.stderr, rec_files(o)),
           (2, b"fixrec-check: src/a.cbl: input file is output file\n", []))

    # Records that cannot be renamed into place: told once.
    os.makedirs(os.path.join(o, "a.cbl.rec"))
    status, out, err = run(["80", "--convert", "out", "src/a.cbl"], d)
    expect("records whose name is a folder: status 2, told once, no partial file",
           (status, err, [n for n in os.listdir(o) if n != LOCK]),
           (2, "fixrec-check: out/a.cbl.rec: Is a directory\n", ["a.cbl.rec"]))

    # A file held back by its first line, long enough to be judged by its first read: its records, a
    # megabyte each, never reach the disk, which a partial name that leads elsewhere would show (a
    # run of 1.2), or a name made and removed in their folder, which changes its time.
    def untouched(folder):
        os.utime(folder, (1e9, 1e9))
        return lambda: os.stat(folder).st_mtime == 1e9
    write(d, {"wide/in/t.cbl": b"a\tb\n" + b"x" * 5000 + b"\n"})
    os.makedirs(os.path.join(o, "in"))
    os.symlink(os.path.join(d, "spilt"), os.path.join(o, "in/t.cbl.rec.partial"))
    still = untouched(os.path.join(o, "in"))
    status, out, err = run(["--tabs", "1000000", "--convert", "out", "wide"], d)
    expect("a file held back from its start: no records written anywhere",
           (status, err, os.path.exists(os.path.join(d, "spilt")), still()), (1, "", False, True))
    # One smaller than a read, whose findings only its end tells.
    write(d, {"small/in/u.cbl": b"a\tb\nc\nd\n"})
    os.symlink(os.path.join(d, "spilt"), os.path.join(o, "in/u.cbl.rec.partial"))
    still = untouched(os.path.join(o, "in"))
    status, out, err = run(["--tabs", "1000000", "--convert", "out", "small"], d)
    expect("a small file held back: judged whole before its records, none written anywhere",
           (status, err, os.path.exists(os.path.join(d, "spilt")), still()), (1, "", False, True))
    shutil.rmtree(d)


def failure_cases():
    d = fresh({"src/a/x.cbl": CLEAN, "src/b/y.cbl": CUT, "src/c.cbl": CLEAN})
    if os.geteuid() == 0 and shutil.which("setpriv"):
        user = "65534"
    elif os.geteuid() != 0:
        user = None
    else:
        print("left out: unreadable files and folders (root reads any, and no setpriv)")
        return
    os.chmod(os.path.join(d, "src/a"), 0)
    os.chmod(os.path.join(d, "src/c.cbl"), 0)
    os.chmod(d, 0o777)
    status, out, err = run(["80", "src"], d, user)
    expect("an unreadable folder and file: status 2, told, the rest still taken",
           (status, out, err),
           (2, "src/b/y.cbl:1: line of 100 bytes is cut to 80\n",
            "fixrec-check: src/a: Permission denied\nfixrec-check: src/c.cbl: Permission denied\n"))
    os.chmod(os.path.join(d, "src/a"), 0o755)
    shutil.rmtree(d)


# Random trees of random files: after --convert, a file that fixrec-check
# alone finds nothing in has records equal to fixrec's, every other none.
LINES = [b"", b"short", b"       MOVE A TO B.", b"x" * 79, b"y" * 81, b"tab\there", b"z" * 200,
         b"caf\xc3\xa9", b"a\rb", b"zero\0byte", b"sp" + b" " * 120, b"\x1a", b"\xef\xbb\xbfbom"]


def random_file(rng):
    n = rng.randrange(0, 30)
    parts = [rng.choice(LINES) + rng.choice([b"\n", b"\n", b"\r\n"]) for _ in range(n)]
    if rng.random() < 0.2:
        parts.append(rng.choice(LINES))
    return b"".join(parts)


def property_cases(rounds):
    rng = random.Random(SEED)
    agreed = 0
    for r in range(rounds):
        files = {}
        for i in range(rng.randrange(1, 25)):
            depth = rng.randrange(0, 3)
            folder = "/".join(rng.choice(["a", "b", "c"]) for _ in range(depth))
            files[os.path.join("src", folder, "f%d.%s" % (i, rng.choice(["cbl", "CPY", "txt"])))] = random_file(rng)
        d = fresh(files)
        width = rng.choice([0, 1, 4, 72, 80, 100])
        # Stale records for every file, which only clean files may keep.
        write(os.path.join(d, "out"), {os.path.relpath(n, "src") + ".rec": b"stale" for n in files})
        status, out, err = run([str(width), "--convert", "out", "src"], d)
        bad = status == 2 or err != ""
        # The same findings without --convert, whose reads are of other
        # sizes, and a summary that counts them all.
        s_plain, plain, _ = run([str(width), "src"], d)
        told = [line for line in out.splitlines() if not line.endswith(": held back, no records written")]
        bad = bad or s_plain != status or told != plain.splitlines()
        _, summary, _ = run([str(width), "--summary", "src"], d)
        last = summary.splitlines()[-1]
        kinds = last.split(": ")[2] if last.count(": ") == 2 else ""
        counted = sum(int(part.split()[0]) for part in kinds.split(", ") if part)
        bad = bad or counted != len(told)
        for name in sorted(files):
            path = os.path.join(d, name)
            alone = subprocess.run([CHECK, str(width), path], capture_output=True).returncode
            rec = os.path.join(d, "out", os.path.relpath(name, "src") + ".rec")
            if alone == 0:
                with open(rec, "rb") as f:
                    bad = bad or f.read() != records_of(path, width)
            else:
                bad = bad or os.path.exists(rec)
        if bad:
            failures.append("property round %d" % r)
            print("FAIL: property round %d (seed %d, width %d), tree kept in %s" % (r, SEED, width, d))
            return
        agreed += 1
        shutil.rmtree(d)
    print("ok: %d random trees converted as fixrec converts each file" % agreed)


# A name that a run's records have until they are whole: of its own form,
# or 1.2's.
PARTIAL = re.compile(r"\.rec\.partial(-[0-9a-z]{6})?$")


def kill_cases(kills):
    # Large files, so that a kill often lands within one.
    rng = random.Random(SEED)
    files = {"src/f%02d.cbl" % i: (CLEAN * rng.randrange(2000, 20000)) for i in range(40)}
    d = fresh(files)
    expected = {n: records_of(os.path.join(d, n), 80) for n in files}
    o = os.path.join(d, "out")
    partial_seen = 0
    for k in range(kills):
        p = subprocess.Popen([CHECK, "80", "--convert", "out", "src"], cwd=d, stdout=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, 0.05))
        p.send_signal(signal.SIGKILL)
        p.wait()
        for rel in rec_files(o):
            if PARTIAL.search(rel):
                partial_seen += 1
                continue
            with open(os.path.join(o, rel), "rb") as f:
                if f.read() != expected["src/" + rel[:-4]]:
                    failures.append("kill %d" % k)
                    print("FAIL: kill %d left %s incomplete" % (k, rel))
                    return
    status, out, err = run(["80", "--convert", "out", "src"], d)
    left = [r for r in rec_files(o) if not r.endswith(".rec")]
    expect("%d kills left only whole record files (%d partial ones under their own name), "
           "and a later run removed those" % (kills, partial_seen), (status, left), (0, []))
    shutil.rmtree(d)


walk_cases()
convert_cases()
outdir_cases()
failure_cases()
property_cases(40)
kill_cases(30)
sys.exit(1 if failures else 0)
