#!/usr/bin/env python3
"""fixrec-check over trees on POSIX: folders walked in order, hidden names
and links left out, --convert's records byte for byte fixrec's, never a
partial or stale one, and the failures that end one file and not the run;
then what --convert writes, removes and reads: never through a link it was
not given, not even one swapped in while it runs, one run at a time in an
OUTDIR, and every name told so that it forges no line.

    check_tree.py FIXREC FIXREC-CHECK [SEED]

Every record file is compared with what `fixrec W < FILE` itself writes.
Unreadable files need root and setpriv, or a user other than root; a
case-folding OUTDIR needs root, mkfs.vfat, and a vfat mount through a loop
device or fusefat: each is left out, and said so, where it cannot be had.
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


def closing(files, found, converted, records, more=""):
    """The closing line of a run that converts, the last on its standard error without --summary: more
    is what follows the records written (", 1 held back (1 cut): 1 cut")."""
    return "fixrec-check: %d file%s, %d with findings, %d converted, %d record%s written%s\n" % (
        files, "" if files == 1 else "s", found, converted, records, "" if records == 1 else "s", more)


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
           (status, out, err), (1, "src/a/y.COB:1: line of 100 bytes is cut to 80: drops \"xxxxxxxxxxxxxxxxxxxx\" from column 81\n", ""))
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
    expect("convert: status and words", (status, err), (1, closing(4, 1, 3, 6, ", 1 held back (1 cut): 1 cut")))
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
           (status2, err2, rec_files(os.path.join(d, "src/out"))),
           (1, closing(5, 1, 4, 7, ", 1 held back (1 cut): 1 cut"), inner))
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
           (status, err), (2, "fixrec-check: two/x.cbl: out/x.cbl.rec holds the records of one/x.cbl already\n" +
                           closing(2, 1, 1, 2, ", 1 held back (1 cut): 1 cut")))
    with open(os.path.join(o, "x.cbl.rec"), "rb") as f:
        expect("the first's records are kept", f.read(), records_of(os.path.join(d, "one/x.cbl"), 80))
    expect("a held back file has no records, not even an earlier run's, and a killed run's partial ones are gone",
           rec_files(o), ["x.cbl.rec", "x.cbl.rec.partial"])
    status, out, err = run(["80", "--convert", "out", "t", "t"], d)
    expect("the same folder twice", (status, err),
           (2, "fixrec-check: t/x.cbl: out/x.cbl.rec holds the records of t/x.cbl already\n" + closing(1, 0, 1, 2)))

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
           (2, b"fixrec-check: out/a.cbl.rec: File too large\n" + closing(2, 0, 1, 2, ", 1 stale").encode(),
            ["b.cbl.rec", "x.cbl.rec", "x.cbl.rec.partial"]))
    shutil.rmtree(d)


def outdir_cases():
    d = fresh({"src/a.cbl": CLEAN, "src/notes.partial": b"mine", ".git/index.partial": b"mine"})
    # Into the folder above the tree: its other files are not what a run left.
    status, out, err = run(["80", "--name", "*.cbl", "--convert", ".", "src"], d)
    expect("OUTDIR holding the tree: a run sweeps its .rec.partial files and no other",
           (status, err, rec_files(d)), (0, closing(1, 0, 1, 2), [".git/index.partial", "a.cbl.rec", "src/a.cbl", "src/notes.partial"]))
    status, out, err = run(["80", "--convert", "src", "src"], d)
    expect("a folder named that is OUTDIR itself: status 2 and told, as nothing in it is taken",
           (status, out, err), (2, "", "fixrec-check: src: is the output folder\n" + closing(0, 0, 0, 0)))

    # A file that cannot be read, as it is standard output: none of its records, not even an earlier run's.
    o = os.path.join(d, "out")
    write(o, {"a.cbl.rec": b"stale"})
    with open(os.path.join(d, "src/a.cbl"), "ab") as f:
        r = subprocess.run([CHECK, "80", "--convert", "out", "src/a.cbl"], cwd=d, stdout=f, stderr=subprocess.PIPE)
    expect("a file that is standard output: status 2, told, no records", (r.returncode, r.stderr, rec_files(o)),
           (2, b"fixrec-check: src/a.cbl: input file is output file\n" + closing(0, 0, 0, 0).encode(), []))

    # Records that cannot be renamed into place: told once.
    os.makedirs(os.path.join(o, "a.cbl.rec"))
    status, out, err = run(["80", "--convert", "out", "src/a.cbl"], d)
    expect("records whose name is a folder: status 2, told once, no partial file",
           (status, err, [n for n in os.listdir(o) if n != LOCK]),
           (2, "fixrec-check: out/a.cbl.rec: Is a directory\n" + closing(1, 0, 0, 0), ["a.cbl.rec"]))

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
    tab_held = closing(1, 1, 0, 0, ", 1 held back (1 tab): 1 tab")
    expect("a file held back from its start: no records written anywhere",
           (status, err, os.path.exists(os.path.join(d, "spilt")), still()), (1, tab_held, False, True))
    # One smaller than a read, whose findings only its end tells.
    write(d, {"small/in/u.cbl": b"a\tb\nc\nd\n"})
    os.symlink(os.path.join(d, "spilt"), os.path.join(o, "in/u.cbl.rec.partial"))
    still = untouched(os.path.join(o, "in"))
    status, out, err = run(["--tabs", "1000000", "--convert", "out", "small"], d)
    expect("a small file held back: judged whole before its records, none written anywhere",
           (status, err, os.path.exists(os.path.join(d, "spilt")), still()), (1, tab_held, False, True))
    shutil.rmtree(d)


def list_cases():
    # Names from find -print0 on standard input, one with an LF in it; one
    # file whose last line has no LF, held back, then accepted by a second
    # run over a list of it alone, into the same OUTDIR.
    unfinished = b"       STOP RUN."
    d = fresh({"src/a/x.cbl": CLEAN, "src/b/y.cbl": unfinished, "src/n\nl.cbl": CLEAN, "src/z.cbl": CLEAN})
    found = subprocess.run(["find", "src", "-type", "f", "-print0"], cwd=d, capture_output=True).stdout
    names = sorted(n.decode() for n in found.split(b"\0") if n)
    r = subprocess.run([CHECK, "80", "--null", "--files-from", "-", "--convert", "out"], cwd=d, input=found,
                       capture_output=True)
    no_lf = "src/b/y.cbl:1: last line has no LF: it is dropped; sed '$a\\' adds one\n"
    clean = [n for n in names if n != "src/b/y.cbl"]
    expect("a list from find -print0 on standard input: each file's records below OUTDIR with its folders",
           (r.returncode, r.stdout.decode(), r.stderr.decode(), rec_files(os.path.join(d, "out"))),
           (1, no_lf + "src/b/y.cbl: held back, no records written\n",
            closing(4, 1, 3, 6, ", 1 held back (1 no-lf): 1 no-lf"), sorted(os.path.relpath(n + ".rec", ".") for n in clean)))
    for n in clean:
        with open(os.path.join(d, "out", n + ".rec"), "rb") as f:
            expect("and %r's records are fixrec's" % n, f.read(), records_of(os.path.join(d, n), 80))
    with open(os.path.join(d, "accepted.txt"), "wb") as f:
        f.write(b"src/b/y.cbl\r\n")
    status, out, err = run(["80", "--accept", "no-lf", "--prune", "--convert", "out", "--files-from", "accepted.txt"], d)
    expect("a second run over a list of one file, its finding accepted: converted, no other records stale",
           (status, out, err, rec_files(os.path.join(d, "out"))),
           (0, no_lf, closing(1, 1, 1, 0, ", 1 accepted with findings: 1 no-lf"),
            sorted(os.path.relpath(n + ".rec", ".") for n in names)))
    # Standard input as the list, a line a name, through a pipe.
    p = subprocess.Popen([CHECK, "80", "--files-from", "-"], cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    out, err = p.communicate(b"src/z.cbl\n/etc/passwd\nsrc/../src/z.cbl\nsrc/b/y.cbl")
    expect("a list on a pipe: each name a file, names outside the current folder refused",
           (p.returncode, out.decode(), err.decode()),
           (2, no_lf, "fixrec-check: /etc/passwd: is an absolute name: not taken from a list\n"
                      "fixrec-check: src/../src/z.cbl: has a .. part: not taken from a list\n"))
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
           (2, "src/b/y.cbl:1: line of 100 bytes is cut to 80: drops \"xxxxxxxxxxxxxxxxxxxx\" from column 81\n",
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
        bad = status == 2
        # Its closing line, alone on standard error, counts what the files alone say below.
        counts = re.fullmatch(r"fixrec-check: (\d+) files?, \d+ with findings, (\d+) converted, (\d+) records? written"
                              r"(?:, (\d+) held back \([^)]*\))?(?:, \d+ stale)?(?:: .*)?\n", err)
        bad = bad or not counts or int(counts.group(1)) != len(files)
        converted, records, held_back = 0, 0, 0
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
                converted += 1
                # A record's bytes hold no CR: each ends in its CR LF.
                records += records_of(path, width).count(b"\r\n")
            else:
                bad = bad or os.path.exists(rec)
                held_back += 1
        bad = bad or not counts or (int(counts.group(2)), int(counts.group(3)), int(counts.group(4) or 0)) != (
            converted, records, held_back)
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


# --- What a run writes, removes and reads besides records: never through a
# link it was not given, one run at a time, and names told as they are.

SECRET = b"export SECRET=1\n"
HELD = "another run is converting into it"


def state_of(root):
    """Every name below root, links not followed: a file's bytes, a link's target, a folder."""
    found = {}
    for folder, dirs, names in os.walk(root):
        for n in dirs + names:
            path = os.path.join(folder, n)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                found[os.path.relpath(path, root)] = ("link", os.readlink(path))
            elif stat.S_ISREG(mode):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, root)] = ("file", f.read())
            else:
                found[os.path.relpath(path, root)] = ("folder" if stat.S_ISDIR(mode) else "other",)
    found.pop(LOCK, None)
    return found


def holding(root, text):
    """The files below root, links not followed, that hold text."""
    return sorted(rel for rel, what in state_of(root).items() if what[0] == "file" and text in what[1])


def link_at_records(d):
    # Each planted link leads to a file outside OUTDIR, which no row changes.
    rows = [
        # planted name, the file's bytes, status, standard error, what OUTDIR holds after
        ("x.cbl.rec.partial", CLEAN, 0, closing(1, 0, 1, 2), {"x.cbl.rec": "records", "x.cbl.rec.partial": "link"}),
        ("x.cbl.rec.partial-k2v9qz", CLEAN, 0, closing(1, 0, 1, 2), {"x.cbl.rec": "records"}),
        ("x.cbl.rec", CLEAN, 2, "fixrec-check: out/x.cbl.rec: is a link: left alone\n" + closing(1, 0, 0, 0),
         {"x.cbl.rec": "link"}),
        ("x.cbl.rec", CUT, 2, "fixrec-check: out/x.cbl.rec: is a link: left alone\n" +
         closing(1, 1, 0, 0, ", 1 held back (1 cut): 1 cut"), {"x.cbl.rec": "link"}),
    ]
    for plant, data, status_wanted, err_wanted, held in rows:
        shutil.rmtree(d)
        os.makedirs(os.path.join(d, "out"))
        write(d, {"src/x.cbl": data, "secret": SECRET})
        os.symlink("../secret", os.path.join(d, "out", plant))
        status, out, err = run(["80", "--convert", "out", "src"], d)
        wanted = {n: ("link", "../secret") if what == "link" else ("file", records_of(os.path.join(d, "src/x.cbl"), 80))
                  for n, what in held.items()}
        with open(os.path.join(d, "secret"), "rb") as f:
            expect("a link at out/%s, %s: neither followed nor replaced, the target unchanged"
                   % (plant, "held back" if data == CUT else "clean"),
                   (status, err, state_of(os.path.join(d, "out")), f.read()), (status_wanted, err_wanted, wanted, SECRET))


def link_to_folder(d):
    # Folders of records that lead outside OUTDIR, at its top and deeper.
    write(d, {"src/a/x.cbl": CLEAN, "src/b/y.cbl": CUT, "src/c/deep/z.cbl": CLEAN, "src/e.cbl": CLEAN,
              "elsewhere/x.cbl.rec": b"mine", "elsewhere/y.cbl.rec": b"mine", "elsewhere/z.cbl.rec": b"mine"})
    os.makedirs(os.path.join(d, "out/c"))
    os.symlink("../elsewhere", os.path.join(d, "out/a"))
    os.symlink("../elsewhere", os.path.join(d, "out/b"))
    os.symlink("../../elsewhere", os.path.join(d, "out/c/deep"))
    before = state_of(os.path.join(d, "elsewhere"))
    status, out, err = run(["80", "--convert", "out", "src"], d)
    expect("links to a folder outside OUTDIR: each told, nothing written or removed there, the rest converted",
           (status, err, state_of(os.path.join(d, "elsewhere")), rec_files(os.path.join(d, "out"))),
           (2, "fixrec-check: out/a: is a link: left alone\nfixrec-check: out/b: is a link: left alone\n"
               "fixrec-check: out/c/deep: is a link: left alone\n" + closing(4, 1, 1, 2, ", 1 held back (1 cut): 1 cut"),
            before, ["e.cbl.rec"]))


def tree_with_link(d):
    # A tree made elsewhere, records and all, that leads out of itself.
    write(d, {"home/.profile": SECRET, "tree/x.cbl": CLEAN, "tree/y.cbl": CLEAN})
    os.makedirs(os.path.join(d, "tree/rec"))
    os.symlink("../../home/.profile", os.path.join(d, "tree/rec/x.cbl.rec.partial"))
    os.symlink("../../home/.profile", os.path.join(d, "tree/rec/y.cbl.rec.partial-abc123"))
    status, out, err = run(["80", "--convert", "rec", "."], os.path.join(d, "tree"))
    expect("a tree that carries links at records' names, converted into itself: the file they lead to untouched",
           (status, err, state_of(os.path.join(d, "home")), state_of(os.path.join(d, "tree/rec"))),
           (0, closing(2, 0, 2, 4), {".profile": ("file", SECRET)},
            {"x.cbl.rec": ("file", records_of(os.path.join(d, "tree/x.cbl"), 80)),
             "x.cbl.rec.partial": ("link", "../../home/.profile"),
             "y.cbl.rec": ("file", records_of(os.path.join(d, "tree/y.cbl"), 80))}))


def sweeps(d):
    kept = {"notes.rec.partial": b"mine", ".hidden/y.cbl.rec.partial-abc123": b"killed",
            ".git/index.rec.partial": b"mine", "x.rec.partial-ABC123": b"mine", "x.rec.partial-abc12": b"mine",
            "x.rec.partial-abc1234": b"mine", "x.rec.partial-abc123.rec": b"mine"}
    killed = {"x.cbl.rec.partial-abc123": b"killed", "sub/z.cbl.rec.partial-0000zz": b"killed"}
    write(d, {"other/q.cbl": CLEAN, "elsewhere/w.cbl.rec.partial-abc123": b"killed"})

    def planted():
        shutil.rmtree(os.path.join(d, "src"), ignore_errors=True)
        write(os.path.join(d, "src"), dict(kept, **killed))
        os.symlink("../elsewhere", os.path.join(d, "src/linked"))
    planted()
    before = state_of(os.path.join(d, "src"))
    q = {"q.cbl.rec": ("file", records_of(os.path.join(d, "other/q.cbl"), 80))}
    rows = [
        # arguments, standard error (None: a usage error), the records the run adds
        (["80", "--convert", "src", "src"], "fixrec-check: src: is the output folder\n" + closing(0, 0, 0, 0), {}),
        (["80", "--convert", "src", "other/q.cbl", "-"], None, {}),
        (["80", "--convert", "src", "--bogus", "other"], None, {}),
        (["80", "--convert", "src", "other", "src"],
         "fixrec-check: src: is the output folder\n" + closing(1, 0, 1, 2, ", 1 stale"), q),
    ]
    for args, err_wanted, added in rows:
        planted()
        status, out, err = run(args, d)
        expect("a refused run sweeps nothing: %s" % " ".join(args),
               (status, err if err_wanted else None, state_of(os.path.join(d, "src"))),
               (2, err_wanted, dict(before, **added)))
    planted()
    status, out, err = run(["80", "--convert", "src", "other"], d)
    left = dict(before, **q)
    for n in killed:
        del left[n]
    expect("a run accepted sweeps only names of its own form, outside hidden folders and links",
           (status, err, state_of(os.path.join(d, "src")), state_of(os.path.join(d, "elsewhere"))),
           (0, closing(1, 0, 1, 2, ", 1 stale"), left, {"w.cbl.rec.partial-abc123": ("file", b"killed")}))


def records_whole(d, expected):
    found = state_of(os.path.join(d, "out"))
    return all(found.get(n + ".rec") == ("file", records) for n, records in expected.items())


def one_at_a_time(d):
    files = {"src/f%02d.cbl" % i: CLEAN * (500 + 300 * i) for i in range(30)}
    write(d, files)
    expected = {os.path.relpath(n, "src"): records_of(os.path.join(d, n), 80) for n in files}
    o = os.path.join(d, "out")
    write(o, {"f00.cbl.rec.partial-abc123": b"killed"})
    before = state_of(o)
    # Held by another process: refused at once, nothing taken or swept.
    with open(os.path.join(o, LOCK), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        status, out, err = run(["80", "--convert", "out", "src"], d)
        expect("OUTDIR's lock held: status 2, told, nothing taken, nothing swept",
               (status, out, err, state_of(o)), (2, "", "fixrec-check: out: %s\n" % HELD, before))
    # Held by a run that waits on its standard output, full of the
    # findings of its first file: another is refused while it waits.
    write(d, {"src/0.cbl": CUT * 40000})
    first = subprocess.Popen([CHECK, "80", "--convert", "out", "src"], cwd=d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.read(first.stdout.fileno(), 1)
    second = run(["80", "--convert", "out", "src"], d)
    out, err = first.communicate(timeout=60)
    expect("a run while another converts into OUTDIR: refused at once, and the first converts all",
           (second, first.returncode, err, records_whole(d, expected)),
           ((2, "", "fixrec-check: out: %s\n" % HELD), 1,
            closing(31, 1, 30, 291000, ", 1 held back (1 cut): 40000 cut").encode(), True))
    os.remove(os.path.join(d, "src/0.cbl"))
    # Runs started together, again and again: each runs whole, or is
    # refused; none says 0 with records missing or cut.
    for pair in range(30):
        shutil.rmtree(o)
        runs = [subprocess.Popen([CHECK, "80", "--convert", "out", "src"], cwd=d, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
        said = []
        for p in runs:
            out, err = p.communicate(timeout=60)
            said.append((p.returncode, out.decode(), err.decode()))
        refused = (2, "", "fixrec-check: out: %s\n" % HELD)
        whole = (0, "", closing(30, 0, 30, 291000))
        if sorted(said) not in ([whole, whole], [whole, refused]) or not records_whole(d, expected):
            failures.append("two runs at once, pair %d" % pair)
            print("FAIL: two runs into one OUTDIR, pair %d: %r, records whole: %s" % (pair, said, records_whole(d, expected)))
            break
    else:
        print("ok: two runs into one OUTDIR, 30 times: each converted all, or was refused at once")
    # The lock's name is no way out of OUTDIR either.
    shutil.rmtree(o)
    os.makedirs(o)
    write(d, {"secret": SECRET})
    os.symlink("../secret", os.path.join(o, LOCK))
    status, out, err = run(["80", "--convert", "out", "src"], d)
    with open(os.path.join(d, "secret"), "rb") as f:
        expect("a link at the lock's name: status 2, the target unchanged, nothing converted",
               (status, f.read(), os.path.islink(os.path.join(o, LOCK)), rec_files(o)), (2, SECRET, True, []))


def as_user(d):
    """Who runs a case that needs a file root could read anyway: None for this user, or a user id."""
    if os.geteuid() != 0:
        return None
    if shutil.which("setpriv"):
        os.chmod(d, 0o755)
        return "65534"
    print("left out: unreadable files and read-only folders (root reads and writes any, and no setpriv)")
    return False


def stale(d):
    write(d, {n: CLEAN for n in ["src/a.cbl", "src/b.cbl", "src/c.cbl", "src/d.cbl", "src/sub/e.cbl", "src/sub/f.cbl"]})
    run(["80", "--convert", "out", "src"], d)
    # Deleted, a link in its place, a FIFO in its place.
    os.remove(os.path.join(d, "src/a.cbl"))
    os.remove(os.path.join(d, "src/b.cbl"))
    os.symlink("d.cbl", os.path.join(d, "src/b.cbl"))
    os.remove(os.path.join(d, "src/c.cbl"))
    os.mkfifo(os.path.join(d, "src/c.cbl"))
    os.remove(os.path.join(d, "src/sub/e.cbl"))
    gone = ["out/a.cbl.rec", "out/b.cbl.rec", "out/c.cbl.rec", "out/sub/e.cbl.rec"]
    every = ["a.cbl.rec", "b.cbl.rec", "c.cbl.rec", "d.cbl.rec", "sub/e.cbl.rec", "sub/f.cbl.rec"]
    rows = [
        # arguments, standard output (sorted), standard error, the records left
        (["80", "--convert", "out", "src/d.cbl"], [], closing(1, 0, 1, 2), every),
        (["80", "--convert", "out", "src"], [n + ": stale: no file taken gives these records" for n in gone],
         closing(2, 0, 2, 4, ", 4 stale"), every),
        (["80", "--summary", "--convert", "out", "src"],
         [n + ": stale: no file taken gives these records" for n in gone] +
         ["fixrec-check: 2 files, 0 with findings, 2 converted, 4 records written, 4 stale"], "", every),
        (["80", "--summary", "--prune", "--convert", "out", "src"],
         [n + ": stale: removed" for n in gone] +
         ["fixrec-check: 2 files, 0 with findings, 2 converted, 4 records written, 4 stale removed"], "",
         ["d.cbl.rec", "sub/f.cbl.rec"]),
    ]
    for args, told, err_wanted, left in rows:
        status, out, err = run(args, d)
        expect("stale records: %s" % " ".join(args), (status, err, sorted(out.splitlines()), rec_files(os.path.join(d, "out"))),
               (0, err_wanted, sorted(told), left))
    status, out, err = run(["80", "--prune", "src"], d)
    expect("--prune without --convert is a usage error", (status, err.split(" (")[0]),
           (2, "fixrec-check: --prune needs --convert"))

    # Records of a file that can no longer be read, in a folder where they
    # cannot be removed, nor a held-back file's: each told.
    user = as_user(d)
    if user is False:
        return
    write(d, {"tree/ro/u.cbl": CLEAN, "tree/ro/y.cbl": CUT, "rw/ro/u.cbl.rec": b"old", "rw/ro/y.cbl.rec": b"old"})
    os.chmod(os.path.join(d, "tree/ro/u.cbl"), 0)
    os.chmod(os.path.join(d, "rw"), 0o777)
    os.chmod(os.path.join(d, "rw/ro"), 0o555)
    status, out, err = run(["80", "--convert", "rw", "tree"], d, user)
    expect("an unreadable file's and a held-back file's records that cannot be removed: told, status 2",
           (status, err),
           (2, "fixrec-check: tree/ro/u.cbl: Permission denied\nfixrec-check: rw/ro/u.cbl.rec: Permission denied\n"
               "fixrec-check: rw/ro/y.cbl.rec: Permission denied\n" + closing(1, 1, 0, 0, ", 1 held back (1 cut): 1 cut")))


def swap_link(d):
    os.symlink("../secret.cbl", os.path.join(d, "src/z.new"))
    os.rename(os.path.join(d, "src/z.new"), os.path.join(d, "src/z.cbl"))


def swap_fifo(d):
    os.mkfifo(os.path.join(d, "src/z.new"))
    os.rename(os.path.join(d, "src/z.new"), os.path.join(d, "src/z.cbl"))


def swap_file(d):
    shutil.copy(os.path.join(d, "secret.cbl"), os.path.join(d, "src/z.new"))
    os.rename(os.path.join(d, "src/z.new"), os.path.join(d, "src/z.cbl"))


def swap_folder(d):
    os.rename(os.path.join(d, "src/z"), os.path.join(d, "z.gone"))
    os.symlink("../secrets", os.path.join(d, "src/z"))


def swapped(d):
    # The walk lists src, then takes a.cbl, whose findings fill standard
    # output's pipe: the run waits there, before z, until they are read.
    # z is swapped meanwhile, so that the run meets it swapped, every time.
    ahead = CUT * 40000
    not_read = "fixrec-check: src/z.cbl: is no longer the file listed: not read\n"
    rows = [
        # what is swapped, how, standard error, the records of an earlier run, those left
        ("z.cbl for a link to a file outside", swap_link, not_read, "z.cbl.rec", []),
        ("z.cbl for a FIFO", swap_fifo, not_read, "z.cbl.rec", []),
        ("z.cbl for another file", swap_file, not_read, "z.cbl.rec", []),
        # A folder not walked tells nothing of its files' records.
        ("folder z for a link to one outside", swap_folder,
         "fixrec-check: src/z: is no longer the folder listed: not walked\n", "z/x.cbl.rec", ["z/x.cbl.rec"]),
    ]
    for what, swap, err_wanted, old, left in rows:
        shutil.rmtree(d)
        write(d, {"src/a.cbl": ahead, "src/z.cbl" if swap != swap_folder else "src/z/x.cbl": CLEAN,
                  "secret.cbl": SECRET, "secrets/x.cbl": SECRET, "out/" + old: b"old"})
        p = subprocess.Popen([CHECK, "80", "--convert", "out", "src"], cwd=d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.read(p.stdout.fileno(), 1)
        swap(d)
        try:
            out, err = p.communicate(timeout=20)
            status = p.returncode
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            status = "still running after 20 s"
        expect("a file swapped while the run goes on: %s: not read" % what,
               (status, err.decode(), holding(os.path.join(d, "out"), b"SECRET"), rec_files(os.path.join(d, "out"))),
               (2, err_wanted + closing(1, 1, 0, 0, ", 1 held back (1 cut): 40000 cut"), [], left))


def names(d):
    evil, esc, plain = "evil\nfake.cbl:99: injected", "esc\033[2Jx.cbl", 'back\\slash "q".cbl'
    write(d, {"src/" + evil: CUT, "src/" + esc: CLEAN, "src/" + plain: CUT})
    q_evil, q_esc = '"src/evil\\nfake.cbl:99: injected"', '"src/esc\\033[2Jx.cbl"'
    cut = ":1: line of 100 bytes is cut to 80: drops \"xxxxxxxxxxxxxxxxxxxx\" from column 81\n"
    held = ": held back, no records written\n"
    longest = ": 1 cut (0 before column 73, 1 from 73 on); longest line 100 bytes\n"
    os.makedirs(os.path.join(d, "linked"))
    os.symlink("../secret", os.path.join(d, "linked", esc + ".rec"))
    rows = [
        # arguments, status, standard output, standard error
        (["80", "src"], 1, "src/" + plain + cut + q_evil + cut, ""),
        (["80", "--summary", "src"], 1,
         "src/" + plain + longest + q_evil + longest + "fixrec-check: 3 files, 2 with findings: 2 cut\n", ""),
        (["80", "--convert", "out", "src"], 1, "src/" + plain + cut + "src/" + plain + held + q_evil + cut + q_evil + held,
         closing(3, 2, 1, 2, ", 2 held back (2 cut): 2 cut")),
        (["80", "--convert", "twice", "src/" + esc, "src/" + esc], 2, "",
         'fixrec-check: %s: "twice/esc\\033[2Jx.cbl.rec" holds the records of %s already\n' % (q_esc, q_esc) +
         closing(1, 0, 1, 2)),
        (["80", "--convert", "linked", "src/" + esc], 2, "",
         'fixrec-check: "linked/esc\\033[2Jx.cbl.rec": is a link: left alone\n' + closing(1, 0, 0, 0)),
    ]
    for args, status_wanted, out_wanted, err_wanted in rows:
        status, out, err = run(args, d)
        expect("names with control bytes quoted, other names as they are: %r" % args,
               (status, out, err, [line for line in out.splitlines() if line.startswith("fake.cbl:99")]),
               (status_wanted, out_wanted, err_wanted, []))
    with open(os.path.join(d, "out", esc + ".rec"), "rb") as f:
        expect("a name with control bytes: its records under the name itself", f.read(),
               records_of(os.path.join(d, "src", esc), 80))


def smaller(d):
    write(d, {"cr/a.cbl": b"a\n\r", "cr/b.cbl": b"a\nb\n\r\r", "src/a.cbl": CLEAN, "src/b.cbl": CLEAN})
    status, out, err = run(["80", "cr"], d)
    expect("CRs alone after the last LF are no finding", (status, out, err), (0, "", ""))
    status, out, err = run(["80", "--convert", "out", "cr"], d)
    expect("and such a file's records are fixrec's", (status, state_of(os.path.join(d, "out"))),
           (0, {n + ".rec": ("file", records_of(os.path.join(d, "cr", n), 80)) for n in ["a.cbl", "b.cbl"]}))

    r = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', CHECK, "80", "--convert", "closed", "src/a.cbl", "src/b.cbl"],
                       cwd=d, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    expect("standard output closed at start: no file is taken for it",
           (r.returncode, r.stderr, rec_files(os.path.join(d, "closed"))),
           (0, closing(2, 0, 2, 4).encode(), ["a.cbl.rec", "b.cbl.rec"]))

    write(d, {"file": b"mine", "at/sub": b"mine", "tree/sub/x.cbl": CLEAN, "tree/y.cbl": CLEAN})
    status, out, err = run(["80", "--convert", "file", "src"], d)
    expect("a file where OUTDIR should be: not a folder, left as it is",
           (status, err, open(os.path.join(d, "file"), "rb").read()), (2, "fixrec-check: file: not a folder\n", b"mine"))
    status, out, err = run(["80", "--convert", "at", "tree"], d)
    expect("a file where an output folder should be: not a folder, the other files converted",
           (status, err, state_of(os.path.join(d, "at"))),
           (2, "fixrec-check: at/sub: not a folder\n" + closing(2, 0, 1, 2),
            {"sub": ("file", b"mine"), "y.cbl.rec": ("file", records_of(os.path.join(d, "tree/y.cbl"), 80))}))

    write(d, {"held/deep/y.cbl": CUT, "held/deep/er/z.cbl": CUT, "held/ok.cbl": CLEAN})
    status, out, err = run(["80", "--convert", "kept", "held"], d)
    expect("no output folder is made for files that are all held back",
           (status, err, sorted(os.listdir(os.path.join(d, "kept")))),
           (1, closing(3, 2, 1, 2, ", 2 held back (2 cut): 2 cut"), [LOCK, "ok.cbl.rec"]))

    user = as_user(d)
    if user is False:
        return
    write(d, {"ro/t/x.cbl": CLEAN, "rout/t/x.cbl.rec": b"old"})
    os.chmod(os.path.join(d, "rout"), 0o777)
    os.chmod(os.path.join(d, "rout/t"), 0o555)
    status, out, err = run(["80", "--convert", "rout", "ro"], d, user)
    expect("a read-only output folder: one line for one file", (status, err),
           (2, "fixrec-check: rout/t/x.cbl.rec: Permission denied\n" + closing(1, 0, 0, 0)))


def mounted_vfat(d):
    """A vfat file system at d/m, through a loop device or else FUSE, and how to take it away; or None and why not."""
    img, m = os.path.join(d, "vfat.img"), os.path.join(d, "m")
    with open(img, "wb") as f:
        f.truncate(16 << 20)
    r = subprocess.run(["mkfs.vfat", img], capture_output=True)
    if r.returncode != 0:
        return None, "mkfs.vfat: " + r.stderr.decode().strip()
    os.mkdir(m)
    r = subprocess.run(["mount", "-o", "loop", "-t", "vfat", img, m], capture_output=True)
    if r.returncode == 0:
        return ["umount", m], None
    why = "mount: " + r.stderr.decode().strip().splitlines()[0]
    if not shutil.which("fusefat"):
        return None, why
    try:
        r = subprocess.run(["fusefat", "-o", "rw+", img, m], capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None, why + "; fusefat did not start"
    if r.returncode != 0:
        return None, why + "; fusefat: " + r.stderr.decode().strip()
    return ["fusermount", "-u", m], None


def case_folding(d):
    if os.geteuid() != 0 or not shutil.which("mkfs.vfat"):
        print("left out: a case-folding OUTDIR (a vfat file system needs root and mkfs.vfat)")
        return
    unmount, why = mounted_vfat(d)
    if not unmount:
        print("left out: a case-folding OUTDIR: no vfat file system can be mounted here (%s)" % why)
        return
    try:
        other = CLEAN.replace(b"PROGRAM-ID. A.", b"PROGRAM-ID. B.")
        write(d, {"src/A.CBL": CLEAN, "src/a.cbl": other, "two/SUB/x.cbl": CLEAN, "two/sub/x.cbl": other})
        status, out, err = run(["80", "--convert", "m/out", "src"], d)
        with open(os.path.join(d, "m/out/a.cbl.rec"), "rb") as f:
            expect("a case-folding OUTDIR: the second of two files that differ in case is refused, the first's records kept",
                   (status, err, f.read()),
                   (2, "fixrec-check: src/a.cbl: m/out/a.cbl.rec holds the records of src/A.CBL already\n" +
                    closing(1, 0, 1, 2),
                    records_of(os.path.join(d, "src/A.CBL"), 80)))
        status, out, err = run(["80", "--convert", "m/two", "two"], d)
        with open(os.path.join(d, "m/two/sub/x.cbl.rec"), "rb") as f:
            expect("and the second of two folders", (status, err, f.read()),
                   (2, "fixrec-check: two/sub: m/two/sub holds the records of two/SUB already\n" + closing(1, 0, 1, 2),
                    records_of(os.path.join(d, "two/SUB/x.cbl"), 80)))
    finally:
        # Lazily if something still holds it, so that no mount outlives the case.
        if subprocess.run(unmount).returncode != 0:
            subprocess.run(unmount[:-1] + ["-z" if unmount[0] == "fusermount" else "-l", unmount[-1]])


ADVERSARY = [
    ("a link at a records name or a temporary name", link_at_records),
    ("a link inside OUTDIR to a folder outside", link_to_folder),
    ("a tree that carries its own links", tree_with_link),
    ("the sweep", sweeps),
    ("two runs into one OUTDIR", one_at_a_time),
    ("stale records", stale),
    ("a file or folder swapped while the run goes on", swapped),
    ("names that would forge a line", names),
    ("the smaller ones", smaller),
    ("a case-folding OUTDIR", case_folding),
]


def adversary_cases():
    for what, case in ADVERSARY:
        d = tempfile.mkdtemp()
        os.chmod(d, 0o755)
        try:
            case(d)
        except Exception as e:
            failures.append(what)
            print("FAIL: %s: %s: %s" % (what, type(e).__name__, e))
        shutil.rmtree(d, ignore_errors=True)

walk_cases()
convert_cases()
outdir_cases()
list_cases()
failure_cases()
property_cases(40)
kill_cases(30)
adversary_cases()
sys.exit(1 if failures else 0)
