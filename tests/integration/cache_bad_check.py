#!/usr/bin/env python3
"""A cache directory lodex must not trust, or cannot use, changes nothing:
every question answers exactly as without LODEX_CACHE_DIR (standard output,
standard error, exit status), and nothing is written into a directory that
is not safe.

  cache_bad_check.py LODEX WORK-DIR CASE

The cases (each its own ctest entry): other_owner group_writable
world_writable link dangling_link file fifo missing record_not_regular
truncated random_bytes forged other_build other_key full_disk no_inodes
partial_write read_only; and broken_streams, a good record answered into
streams that fail. Exit status 77: the case needs root (mounting a small
tmpfs) and this is not root, or mounting is not allowed here.

Where a directory must be ignored, it holds a planted record: the record of
the question, its output changed. A run that used the directory would print
the planted output, so a plain answer shows the directory was not read.
"""

import concurrent.futures
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cache_support as cs  # noqa: E402

SKIP = 77
PLANTED = b"a planted record\n"


class Skip(Exception):
    pass


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def package(name, extra=""):
    return ("prefix=/opt/%s\nName: %s\nDescription: the %s package\nVersion: 1.%d\n"
            "Libs: -L${prefix}/lib -l%s\nCflags: -I${prefix}/include\n%s"
            % (name, name, name, len(name), name, extra))


def snapshot(path):
    """What PATH is and, for a directory, what it holds (without following
    links)."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    shot = {"": (stat.S_IFMT(st.st_mode), st.st_mode, st.st_ino, st.st_size, st.st_mtime_ns)}
    if stat.S_ISDIR(st.st_mode):
        for name in sorted(os.listdir(path)):
            s = os.lstat(os.path.join(path, name))
            content = None
            if stat.S_ISREG(s.st_mode):
                with open(os.path.join(path, name), "rb") as f:
                    content = f.read()
            shot[name] = (s.st_mode, s.st_ino, s.st_size, s.st_mtime_ns, content)
    return shot


class Check:
    def __init__(self, lodex, work):
        self.lodex, self.work = lodex, work
        self.failures = []
        self.tree = os.path.join(work, "tree")
        for name in ("alpha", "beta", "gamma"):
            write(os.path.join(self.tree, name + ".lx"),
                  package(name, "Requires: beta\n" if name == "alpha" else ""))
        write(os.path.join(self.tree, "broken.lx"), "Name: broken\n")
        self.env = {"LODEX_PATH": self.tree, "LODEX_LIBDIR": ""}
        self.questions = [["--modversion", "alpha"], ["--cflags", "--libs", "alpha"], ["--list-all"],
                          ["--exists", "nosuch"], ["--print-errors", "--libs", "broken"],
                          ["--errors-to-stdout", "--modversion", "nosuch"]]
        self.count = 0

    def fail(self, text):
        print("FAIL: " + text)
        self.failures.append(text)

    def ok(self, text):
        print("ok: " + text)

    def fresh_dir(self, name, mode=0o700):
        path = os.path.join(self.work, name)
        os.mkdir(path)
        os.chmod(path, mode)
        return path

    def ask(self, question, cache, argv0=None, probe=False, env=None):
        self.count += 1
        return cs.run([argv0 or self.lodex] + question, env or self.env, self.work, cache=cache,
                      probe=os.path.join(self.work, "probe-%d" % self.count) if probe else None)

    def answers_as_without(self, cache, label, questions=None, argv0=None):
        """Every question through CACHE answers as without the cache."""
        bad = 0
        for q in questions or self.questions:
            with_cache = self.ask(q, cache, argv0)
            without = self.ask(q, None, argv0)
            if not with_cache.same(without):
                bad += 1
                self.fail("%s: lodex %s\n  with LODEX_CACHE_DIR=%s: %r\n  without it: %r"
                          % (label, " ".join(q), cache, with_cache, without))
        if bad == 0:
            self.ok("%s: %d questions answered as without the cache" % (label, len(questions or self.questions)))
        return bad == 0

    def record_of(self, question, argv0=None):
        """(name, bytes) of the record a good directory gets for QUESTION."""
        good = tempfile.mkdtemp(prefix="good-", dir=self.work)
        self.ask(question, good, argv0)
        names = cs.records(good)
        if len(names) != 1:
            raise AssertionError("a good cache directory holds %r after one question %r" % (names, question))
        with open(os.path.join(good, names[0]), "rb") as f:
            data = f.read()
        shutil.rmtree(good)
        return names[0], data

    def planted(self, question, argv0=None):
        """The record of QUESTION with its output replaced; checked to be
        used by a good directory (so that it shows where it is not)."""
        name, data = self.record_of(question, argv0)
        record = cs.parse_record(data)
        record["chunks"] = [(1, PLANTED)]
        record["status"] = 0
        forged = cs.encode_record(record)
        good = self.fresh_dir("planted-check-%d" % self.count)
        with open(os.path.join(good, name), "wb") as f:
            f.write(forged)
        os.chmod(os.path.join(good, name), 0o600)
        got = self.ask(question, good, argv0)
        if got.out != PLANTED:
            raise AssertionError("a planted record is not used in a good directory (%r): the cases that "
                                 "rely on it cannot show anything" % got)
        shutil.rmtree(good)
        return name, forged

    def plant(self, directory, question=None, owner=None):
        question = question or self.questions[0]
        name, forged = self.planted(question)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(forged)
        os.chmod(path, 0o600)
        if owner is not None:
            os.chown(path, owner, owner)

    def untouched(self, path, before, label):
        after = snapshot(path)
        if after != before:
            self.fail("%s: %s changed:\n  before %r\n  after  %r" % (label, path, before, after))
        else:
            self.ok("%s: nothing written into %s" % (label, path))

    def refused(self, cache, label, watched=None):
        """CACHE is not used: answers as without it, the planted record not
        printed, nothing written."""
        watched = watched or cache
        before = snapshot(watched)
        self.answers_as_without(cache, label)
        self.debug_says_why(cache, label)
        self.untouched(watched, before, label)

    def debug_says_why(self, cache, label):
        """Under --debug, the one line more says the directory is not used."""
        question = ["--debug", "--modversion", "alpha"]
        with_cache = self.ask(question, cache)
        without = self.ask(question, None)
        extra = with_cache.err.splitlines()
        for line in without.err.splitlines():
            if line in extra:
                extra.remove(line)
        if (with_cache.status, with_cache.out) != (without.status, without.out) or len(extra) != 1 or \
                cache.encode() not in extra[0]:
            self.fail("%s: under --debug, not one line more about the directory: %r\n  without the cache: %r"
                      % (label, with_cache, without))
        else:
            self.ok("%s: --debug says %r" % (label, extra[0].decode(errors="replace")))

    def control(self):
        """A safe directory does get records, 0600 (so that 'nothing
        written' says something)."""
        good = self.fresh_dir("control")
        self.answers_as_without(good, "a safe directory (the control)")
        names = cs.records(good)
        modes = {n: oct(os.stat(os.path.join(good, n)).st_mode & 0o7777) for n in names}
        if not names:
            self.fail("a safe directory got no record")
        elif any(m != "0o600" for m in modes.values()):
            self.fail("records not 0600: %r" % modes)
        else:
            self.ok("a safe directory got %d records, each 0600" % len(names))
        if cs.temporaries(good):
            self.fail("temporary files left: %r" % cs.temporaries(good))


# --- the cases ---------------------------------------------------------------

def case_other_owner(c):
    if os.geteuid() == 0:
        for mode in (0o700, 0o755):
            d = c.fresh_dir("nobody-%o" % mode, mode)
            c.plant(d, owner=65534)
            os.chown(d, 65534, 65534)
            c.refused(d, "a directory of another user (uid 65534, mode %o) for root" % mode)
        return
    # Not root: a system directory nobody else may write (this user cannot
    # either, so only the names of cache files are looked for in it).
    me = os.geteuid()
    for d in ("/usr/share", "/usr/lib", "/usr/bin", "/etc", "/usr", "/"):
        st = os.lstat(d)
        if stat.S_ISDIR(st.st_mode) and st.st_uid != me and not st.st_mode & 0o022:
            label = "a directory of another user (%s, uid %d)" % (d, st.st_uid)
            cache_files = lambda: {n for n in os.listdir(d)  # noqa: E731
                                   if n.endswith(cs.RECORD_SUFFIX) or n.startswith(".tmp-") or n == "ledger"}
            before = cache_files()
            c.answers_as_without(d, label)
            if cache_files() != before:
                c.fail("%s: cache files appeared in it: %r" % (label, sorted(cache_files() - before)))
            return
    raise Skip("no directory of another user that nobody else may write")


def case_group_writable(c):
    for mode in (0o770, 0o720, 0o2770):
        d = c.fresh_dir("group-%o" % mode)
        c.plant(d)
        os.chmod(d, mode)
        c.refused(d, "a group-writable directory (mode %o)" % mode)


def case_world_writable(c):
    for mode in (0o777, 0o1777, 0o702, 0o1703):
        d = c.fresh_dir("world-%o" % mode)
        c.plant(d)
        os.chmod(d, mode)
        c.refused(d, "a world-writable directory (mode %o)" % mode)


def case_link(c):
    good = c.fresh_dir("good")
    c.plant(good)
    link = os.path.join(c.work, "link")
    os.symlink(good, link)
    before = snapshot(link)
    c.refused(link, "a link to a safe directory", watched=good)
    c.untouched(link, before, "a link to a safe directory")


def case_dangling_link(c):
    link = os.path.join(c.work, "dangling")
    target = os.path.join(c.work, "made-through-the-link")
    os.symlink(target, link)
    c.answers_as_without(link, "a link to nowhere")
    if os.path.lexists(target):
        c.fail("a directory was made through the link: %s" % target)
    elif os.readlink(link) != target:
        c.fail("the link was changed")
    else:
        c.ok("nothing made through the link to nowhere")


def case_file(c):
    path = os.path.join(c.work, "a-file")
    write(path, "not a directory\n", 0o600)
    c.refused(path, "a regular file in the directory's place")


def case_fifo(c):
    path = os.path.join(c.work, "a-fifo")
    os.mkfifo(path, 0o600)
    try:
        c.refused(path, "a FIFO in the directory's place")
    except subprocess.TimeoutExpired:
        c.fail("lodex hangs with a FIFO as LODEX_CACHE_DIR")


def case_missing(c):
    made = os.path.join(c.work, "new-cache")
    c.answers_as_without(made, "a missing directory")
    st = os.lstat(made) if os.path.lexists(made) else None
    if st is None or not stat.S_ISDIR(st.st_mode) or st.st_mode & 0o7777 != 0o700:
        c.fail("a missing cache directory is not made 0700: %r" % (st,))
    elif not cs.records(made):
        c.fail("the directory made holds no record")
    else:
        c.ok("a missing directory is made 0700 and holds records")
    # As $HOME/.cache/lodex on an account that has no ~/.cache yet.
    deep = os.path.join(c.work, "home", ".cache", "lodex")
    c.answers_as_without(deep, "a directory whose parents are missing")
    made_dirs = [os.path.join(c.work, "home"), os.path.dirname(deep), deep]
    modes = [os.lstat(d).st_mode & 0o7777 if os.path.isdir(d) else None for d in made_dirs]
    if modes != [0o700] * 3:
        c.fail("the missing parents of the cache directory are not made 0700: %r" % (modes,))
    elif not cs.records(deep):
        c.fail("the directory made with its parents holds no record")
    else:
        c.ok("a directory whose parents are missing is made with them, each 0700, and holds records")
    before = snapshot(c.work)
    c.answers_as_without("", "LODEX_CACHE_DIR set and empty")
    after = snapshot(c.work)
    extra = sorted(set(after) - set(before))
    if extra:
        c.fail("an empty LODEX_CACHE_DIR wrote %r" % extra)
    c.control()


def case_record_not_regular(c):
    """What stands under a record's name and is no regular file is neither
    read, followed, waited on, nor replaced."""
    question = c.questions[0]
    name, forged = c.planted(question)
    elsewhere = os.path.join(c.work, "elsewhere.lxr")
    with open(elsewhere, "wb") as f:
        f.write(forged)
    kinds = {"a link to a planted record": lambda p: os.symlink(elsewhere, p),
             "a link to nowhere": lambda p: os.symlink(os.path.join(c.work, "nowhere"), p),
             "a directory": lambda p: os.mkdir(p),
             "a FIFO": lambda p: os.mkfifo(p, 0o600)}
    for label, make in kinds.items():
        d = c.fresh_dir("not-regular-%d" % len(os.listdir(c.work)))
        make(os.path.join(d, name))
        before = snapshot(os.path.join(d, name))
        try:
            c.answers_as_without(d, "%s under the record's name" % label, [question])
        except subprocess.TimeoutExpired:
            c.fail("lodex hangs on %s under the record's name" % label)
            continue
        after = snapshot(os.path.join(d, name))
        if after != before:
            c.fail("%s under the record's name was replaced or changed" % label)
        else:
            c.ok("%s under the record's name is left as it was" % label)
    with open(elsewhere, "rb") as f:
        if f.read() != forged:
            c.fail("a record was written through a link")


def answers_with_records(c, question, blobs, label):
    """Each blob in the place of the question's record: a plain answer."""
    name, _ = c.record_of(question)
    expected = c.ask(question, None)

    def one(item):
        index, blob = item
        d = os.path.join(c.work, "blob-%d" % index)
        os.mkdir(d, 0o700)
        with open(os.path.join(d, name), "wb") as f:
            f.write(blob)
        got = cs.run([c.lodex] + question, c.env, c.work, cache=d)
        shutil.rmtree(d)
        return None if got.same(expected) else (index, got)

    with concurrent.futures.ThreadPoolExecutor(min(8, os.cpu_count() or 2)) as pool:
        wrong = [w for w in pool.map(one, enumerate(blobs)) if w]
    for index, got in wrong[:10]:
        c.fail("%s %d (%d bytes): %r\n  expected %r" % (label, index, len(blobs[index]), got, expected))
    if not wrong:
        c.ok("%d records (%s): every answer as without the cache" % (len(blobs), label))


def case_truncated(c):
    for question in (c.questions[0], c.questions[4]):
        _, data = c.record_of(question)
        answers_with_records(c, question, [data[:n] for n in range(len(data))],
                             "the record of %r cut at every byte" % " ".join(question))


def case_random_bytes(c):
    rng = random.Random(1)
    question = c.questions[1]
    _, data = c.record_of(question)
    blobs = [bytes(rng.randrange(256) for _ in range(rng.randrange(2 * len(data)))) for _ in range(150)]
    # The right header over random bytes, and random bytes after it.
    blobs += [data[:32] + bytes(rng.randrange(256) for _ in range(len(data) - 32)) for _ in range(50)]
    blobs += [cs.seal(bytes(rng.randrange(256) for _ in range(n))) for n in range(0, 400, 4)]
    # A whole record with more after it, twice over, and its header alone.
    blobs += [data + b"\0", data + data, data[:32], b"\0" * len(data)]
    answers_with_records(c, question, blobs, "random bytes")


def case_forged(c):
    """Records whose header and checksum are right but whose body is not
    what the question's record says: fields that lie about lengths and
    counts, and each byte of the key and of the inputs changed."""
    question = c.questions[1]
    _, data = c.record_of(question)
    record = cs.parse_record(data)
    body = data[32:]
    key_end = 4 + len(record["key"])
    inputs_end = key_end + 4 + sum(4 + len(p) + 56 for p, _ in record["inputs"])
    blobs = []
    for i in range(inputs_end + 4):
        changed = bytearray(body)
        changed[i] ^= 0x41
        blobs.append(cs.seal(bytes(changed)))
    # The status alone, the chunks alone: such records are whole, and a
    # front end cannot tell them from real ones; lengths that lie are not.
    for offset in (0, key_end, inputs_end):
        for value in (0xffffffff, 0x7fffffff, 0x80000000, len(body), len(body) + 1):
            changed = bytearray(body)
            changed[offset:offset + 4] = value.to_bytes(4, "little")
            blobs.append(cs.seal(bytes(changed)))
    at = inputs_end + 4
    for stream, chunk in record["chunks"]:
        for value in (0xffffffff, len(chunk) + 1, len(body)):
            changed = bytearray(body)
            changed[at + 1:at + 5] = value.to_bytes(4, "little")
            blobs.append(cs.seal(bytes(changed)))
        for value in (0, 3, 255):
            changed = bytearray(body)
            changed[at] = value
            blobs.append(cs.seal(bytes(changed)))
        at += 5 + len(chunk)
    blobs += [cs.seal(body[:-1]), cs.seal(body + b"\0"), cs.seal(body, version=2), cs.seal(body[:-4])]
    # The header's own fields.
    for offset, value in ((12, b"\1\0\0\0"), (16, (len(body) + 1).to_bytes(8, "little")),
                          (16, (len(body) - 1).to_bytes(8, "little")), (16, b"\xff" * 8), (24, b"\0" * 8)):
        changed = bytearray(data)
        changed[offset:offset + len(value)] = value
        blobs.append(bytes(changed))
    answers_with_records(c, question, blobs, "forged records")


def case_other_build(c):
    """The program of another build at the same place: its record, its
    output changed, under this build's name is a miss (the key holds the
    build id)."""
    prog = os.path.join(c.work, "prog")
    other = os.path.dirname(cs.copy_program(c.lodex, os.path.join(c.work, "other-build"), build_id_changed=True))
    mine = os.path.dirname(cs.copy_program(c.lodex, os.path.join(c.work, "this-build")))
    front = cs.copy_program(c.lodex, prog)

    def put(build):  # (a program put in place is an input too new to trust at first)
        for name in ("lodex", cs.PROGRAM_NAME):
            shutil.copy2(os.path.join(build, name), os.path.join(prog, name))
        cs.age()
    question = ["--modversion", "alpha"]
    put(other)
    name_other, forged = c.planted(question, argv0=front)
    put(mine)
    name_mine, _ = c.record_of(question, argv0=front)
    if name_mine == name_other:
        c.fail("two builds give the same record name: the build id is not in the key")
    d = c.fresh_dir("other-build-cache")
    with open(os.path.join(d, name_mine), "wb") as f:
        f.write(forged)
    os.chmod(os.path.join(d, name_mine), 0o600)
    c.answers_as_without(d, "the record of another build under this build's name", [question], argv0=front)


def case_other_key(c):
    """The record of one question under the name of another: a miss."""
    d = c.fresh_dir("other-key")
    pairs = [(c.questions[0], c.questions[1]), (c.questions[1], c.questions[0]),
             (c.questions[3], c.questions[5]), (["--cflags", "beta"], ["--cflags", "gamma"])]
    for mine, theirs in pairs:
        name, _ = c.record_of(mine)
        _, data = c.record_of(theirs)
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
        os.chmod(os.path.join(d, name), 0o600)
        c.answers_as_without(d, "the record of %r under the name of %r" % (" ".join(theirs), " ".join(mine)),
                             [mine])
    # The same question from another working directory, or with another
    # environment, is another key.
    name, data = c.record_of(c.questions[0])
    other_dir = os.path.join(c.work, "elsewhere")
    os.mkdir(other_dir)
    env = dict(c.env, LODEX_PATH=c.tree + ":" + other_dir)
    write(os.path.join(other_dir, "alpha.lx"), package("alpha", "# elsewhere\n"))
    got = cs.run([c.lodex] + c.questions[0], env, other_dir, cache=d)
    want = cs.run([c.lodex] + c.questions[0], env, other_dir)
    if not got.same(want):
        c.fail("another working directory and environment: %r, expected %r" % (got, want))


def mount_tmpfs(c, name, options):
    if os.geteuid() != 0:
        raise Skip("mounting a small tmpfs needs root")
    point = os.path.join(c.work, name)
    os.mkdir(point)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "lodex-cache-test", point],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise Skip("cannot mount a tmpfs here: %s" % done.stdout.decode().strip())
    c.mounts.append(point)
    return point


def fill(path):
    """Writes PATH until the file system is full."""
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    with open(path, "ab", buffering=0) as f:
        try:
            while True:
                f.write(b"\0")
        except OSError:
            pass


def no_debris(c, d, label):
    leftovers = cs.temporaries(d)
    damaged = cs.damaged_records(d)
    if leftovers or damaged:
        c.fail("%s: temporary files %r, damaged records %r" % (label, leftovers, damaged))
    else:
        c.ok("%s: no temporary file left, no damaged record" % label)


def case_full_disk(c):
    point = mount_tmpfs(c, "full", "size=256k,mode=0755")
    d = os.path.join(point, "cache")
    os.mkdir(d, 0o700)
    fill(os.path.join(point, "filler"))
    c.answers_as_without(d, "a full disk")
    no_debris(c, d, "a full disk")


def case_no_inodes(c):
    point = mount_tmpfs(c, "inodes", "size=1m,nr_inodes=16,mode=0755")
    d = os.path.join(point, "cache")
    os.mkdir(d, 0o700)
    n = 0
    try:
        while True:
            open(os.path.join(point, "f%d" % n), "w").close()
            n += 1
    except OSError:
        pass
    c.answers_as_without(d, "a disk without free inodes")
    no_debris(c, d, "a disk without free inodes")


def case_partial_write(c):
    """Room for the start of a record, not for all of it."""
    write(os.path.join(c.tree, "wide.lx"), package("wide", "Cflags: %s\n" % " ".join(
        "-DWIDE_%05d" % i for i in range(6000))))
    cs.age()
    questions = [["--cflags", "wide"], ["--list-all"], ["--cflags", "--libs", "wide", "alpha"]]
    for free_pages in (1, 2, 4, 8):
        point = mount_tmpfs(c, "partial-%d" % free_pages, "size=%dk,mode=0755" % (64 + 4 * free_pages))
        d = os.path.join(point, "cache")
        os.mkdir(d, 0o700)
        fill(os.path.join(point, "filler"))
        os.truncate(os.path.join(point, "filler"), max(0, os.path.getsize(os.path.join(point, "filler"))
                                                       - 4096 * free_pages))
        c.answers_as_without(d, "a disk with %d pages free" % free_pages, questions)
        no_debris(c, d, "a disk with %d pages free" % free_pages)


def case_read_only(c):
    if os.geteuid() == 0:
        point = mount_tmpfs(c, "ro", "size=1m,mode=0755")
        d = os.path.join(point, "cache")
        os.mkdir(d, 0o700)
    else:
        point = None
        d = c.fresh_dir("read-only")
    # One question recorded before the directory becomes read-only.
    c.ask(c.questions[0], d)
    c.ask(c.questions[2], d)
    recorded = cs.records(d)
    if point is not None:
        done = subprocess.run(["mount", "-o", "remount,ro", point], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise Skip("cannot make the tmpfs read-only: %s" % done.stdout.decode().strip())
    else:
        os.chmod(d, 0o500)
    before = snapshot(d)
    c.answers_as_without(d, "a read-only directory")
    c.untouched(d, before, "a read-only directory")
    hit = c.ask(c.questions[0], d, probe=True)
    if recorded and not hit.hit:
        c.fail("a record in a read-only directory is not used")
    elif recorded:
        c.ok("a record in a read-only directory is still used")
    if point is None:
        os.chmod(d, 0o700)


def shell_run(c, script, question, cache, probe=None):
    """QUESTION asked by bash's SCRIPT ("$@" is the command), its streams
    set up by the script; what bash printed, and its status."""
    env = dict(c.env)
    if cache is not None:
        env["LODEX_CACHE_DIR"] = cache
    if probe is not None:
        env.update(LD_DEBUG="files", LD_DEBUG_OUTPUT=probe)
    done = subprocess.run(["bash", "-c", script, "bash", c.lodex] + question, env=env, cwd=c.work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    hit = None if probe is None else not cs.program_ran(probe)
    return cs.Result(done.returncode, done.stdout, done.stderr, hit)


def case_broken_streams(c):
    """A record made by a run whose streams worked, answered into streams
    that do not: a full disk, a closed descriptor, a pipe its reader
    closes early (with SIGPIPE as it is, and ignored). Each as without the
    cache, and the open ones are hits."""
    many = os.path.join(c.work, "many")
    for i in range(3000):
        write(os.path.join(many, "p%d.lx" % i), "Name: p%d\nVersion: 1\nDescription: package %d of many, with a "
              "longer description\n" % (i, i))
    cs.age()
    c.env["LODEX_PATH"] += ":" + many
    # A hit whose standard output fails has the program proper tell the
    # error (its text is the C library's): the answer is the same, but the
    # program ran.
    setups = {"standard output to a full disk": ('"$@" >/dev/full', False),
              "standard error to a full disk": ('"$@" 2>/dev/full', True),
              "standard output closed": ('"$@" >&-', False),
              "standard error closed": ('"$@" 2>&-', False),
              "standard input closed": ('"$@" <&-', False),
              "a pipe closed early": ('"$@" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}', True),
              "a pipe closed early, SIGPIPE ignored":
                  ('trap "" PIPE; "$@" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}', False)}
    questions = c.questions + [["--list-all"], ["--print-errors", "--modversion", "nosuch", "alpha"],
                               ["--modversion", "--cflags", "alpha"]]
    d = c.fresh_dir("streams")
    for q in questions:
        c.ask(q, d)
    bad = 0
    for label, (script, open_streams) in setups.items():
        for q in questions if "pipe" not in label else [["--list-all"]]:
            # (The loader's trace would take a closed descriptor's place.)
            with_cache = shell_run(c, script, q, d, probe=os.path.join(c.work, "probe") if open_streams else None)
            without = shell_run(c, script, q, None)
            if not with_cache.same(without):
                bad += 1
                c.fail("%s: lodex %s\n  through the cache: %r\n  without it: %r" % (label, " ".join(q), with_cache,
                                                                                   without))
            elif open_streams and not with_cache.hit:
                bad += 1
                c.fail("%s: lodex %s was no hit" % (label, " ".join(q)))
        if not bad:
            c.ok("%s: answers as without the cache%s" % (label, ", by hits" if open_streams else ""))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print("usage: cache_bad_check.py LODEX WORK-DIR CASE\n  cases: " + " ".join(CASES))
        return 2
    lodex = os.path.realpath(sys.argv[1])
    os.makedirs(sys.argv[2], exist_ok=True)
    work = os.path.realpath(tempfile.mkdtemp(prefix="lodex-cache-bad-", dir=sys.argv[2]))
    os.chmod(work, 0o755)
    c = Check(lodex, work)
    c.mounts = []
    try:
        cs.age()
        CASES[sys.argv[3]](c)
    except Skip as e:
        print("SKIPPED: %s" % e)
        return SKIP
    finally:
        for point in reversed(c.mounts):
            subprocess.run(["umount", point])
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d failures" % (sys.argv[3], len(c.failures)))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
