"""What the tests of lodex's answer cache share: running the program with
and without LODEX_CACHE_DIR, telling a hit from a miss, reading and writing
records, and making changed copies of the program.

A hit is a run in which the program proper did not run: no dynamic
loader's list of the files it loaded (LD_DEBUG=files, written to
LD_DEBUG_OUTPUT) names GLib, which the program loads and the front end
never does. (The front end, where it has no C library, runs without the
dynamic loader and leaves no list at all.)
"""

import glob
import os
import shutil
import struct
import subprocess
import time

PROGRAM_NAME = "lodex-program"
# In a loader's list of the program proper (which names the program by the
# name it was run as, the front end's).
PROGRAM_MARK = b"libglib-2.0"
RECORD_SUFFIX = ".lxr"
# Records rest only on inputs at least this much older than the run.
RACY_SECONDS = 2.0

# Variables passed through to every run (sanitizer builds).
_PASSED = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


class Result:
    __slots__ = ("status", "out", "err", "hit", "log")

    def __init__(self, status, out, err, hit=None):
        self.status, self.out, self.err, self.hit = status, out, err, hit
        self.log = None  # what the run added to its LODEX_LOG, when asked

    def same(self, other):
        return (self.status, self.out, self.err) == (other.status, other.out, other.err)

    def __repr__(self):
        return "status %r\n    stdout %r\n    stderr %r%s" % (
            self.status, self.out, self.err, "" if self.log is None else "\n    log lines %r" % self.log)


def program_beside(front_end):
    return os.path.join(os.path.dirname(os.path.realpath(front_end)), PROGRAM_NAME)


def program_ran(probe):
    """Whether a loader's list PROBE.PID is the program proper's; the lists
    are removed."""
    ran = False
    for name in glob.glob(glob.escape(probe) + ".*"):
        with open(name, "rb") as f:
            if PROGRAM_MARK in f.read():
                ran = True
        os.unlink(name)
    return ran


def run(argv, env, cwd, cache=None, probe=None, stdin=subprocess.DEVNULL, timeout=60):
    """Runs lodex with exactly the environment ENV (plus the sanitizers'
    options); CACHE is LODEX_CACHE_DIR or None for a run without the cache.
    With PROBE (a path prefix the run may use), the result says whether the
    run was a hit."""
    full = {k: os.environ[k] for k in _PASSED if k in os.environ}
    full.update(env)
    full.pop("LODEX_CACHE_DIR", None)
    if cache is not None:
        full["LODEX_CACHE_DIR"] = cache
    if probe is not None:
        full["LD_DEBUG"] = "files"
        full["LD_DEBUG_OUTPUT"] = probe
    done = subprocess.run(argv, env=full, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    hit = None if probe is None else not program_ran(probe)
    return Result(done.returncode, done.stdout, done.stderr, hit)


def records(cache):
    try:
        return sorted(n for n in os.listdir(cache) if n.endswith(RECORD_SUFFIX))
    except FileNotFoundError:
        return []


def record_stamps(cache):
    """Each record's name with its inode and mtime: a record written anew
    under the same name changes them."""
    stamps = {}
    for name in records(cache):
        try:
            st = os.lstat(os.path.join(cache, name))
            stamps[name] = (st.st_ino, st.st_mtime_ns)
        except FileNotFoundError:
            pass
    return stamps


def damaged_records(cache):
    """Each record of the directory that does not parse, with why."""
    damaged = []
    for name in records(cache):
        with open(os.path.join(cache, name), "rb") as f:
            try:
                parse_record(f.read())
            except Damaged as e:
                damaged.append("%s: %s" % (name, e))
    return damaged


def temporaries(cache):
    try:
        return sorted(n for n in os.listdir(cache) if n.startswith(".tmp-"))
    except FileNotFoundError:
        return []


def age():
    """Waits until everything made so far is old enough to be recorded."""
    time.sleep(RACY_SECONDS + 0.15)


def file_system(path):
    """The type of the file system PATH lies on (from /proc/self/mountinfo)."""
    path = os.path.realpath(path)
    best, kind = "", "unknown"
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            mount = fields[4].replace("\\040", " ")
            sep = fields.index("-")
            inside = path == mount or path.startswith(mount.rstrip("/") + "/")
            if inside and len(mount) >= len(best):
                best, kind = mount, fields[sep + 1]
    return kind


# --- records ---------------------------------------------------------------

MAGIC = b"LXCACHE1"


M64 = 0xffffffffffffffff


def checksum(body):
    """The checksum of a record's body (record_checksum of
    src/base/answer_record.cc): eight bytes at a step, then byte by byte."""
    h = 0x243f6a8885a308d3 ^ len(body)
    whole = len(body) - len(body) % 8
    for (word,) in struct.iter_unpack("<Q", body[:whole]):
        h = ((h ^ word) * 0x9e3779b97f4a7c15) & M64
        h ^= h >> 29
    for b in body[whole:]:
        h = ((h ^ b) * 0x100000001b3) & M64
    return h ^ (h >> 32)


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise Damaged("%d bytes wanted at offset %d of %d" % (n, self.pos, len(self.data)))
        piece = self.data[self.pos:self.pos + n]
        self.pos += n
        return piece

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))


INPUT_FIELDS = ("error", "dev", "ino", "mode", "uid", "gid", "size", "mtime_ns", "ctime_ns")
INPUT_FORMAT = "iQQIIIqqq"


def parse_record(data):
    """The fields of a record (a dict), or Damaged."""
    if len(data) < 32:
        raise Damaged("shorter than the header")
    magic, version, zero, length, stored = struct.unpack("<8sIIQQ", data[:32])
    if magic != MAGIC or version != 1 or zero != 0:
        raise Damaged("header %r %d %d" % (magic, version, zero))
    body = data[32:]
    if length != len(body):
        raise Damaged("body length %d, file holds %d" % (length, len(body)))
    if checksum(body) != stored:
        raise Damaged("checksum")
    r = Reader(body)
    (key_length,) = r.unpack("I")
    key = r.take(key_length)
    (count,) = r.unpack("I")
    inputs = []
    for _ in range(count):
        (path_length,) = r.unpack("I")
        path = r.take(path_length)
        inputs.append((path, dict(zip(INPUT_FIELDS, r.unpack(INPUT_FORMAT)))))
    (chunk_count,) = r.unpack("I")
    chunks = []
    for _ in range(chunk_count):
        stream, chunk_length = r.unpack("BI")
        if stream not in (1, 2):
            raise Damaged("stream %d" % stream)
        chunks.append((stream, r.take(chunk_length)))
    (status,) = r.unpack("i")
    if r.pos != len(body):
        raise Damaged("%d bytes after the status" % (len(body) - r.pos))
    return {"key": key, "inputs": inputs, "chunks": chunks, "status": status}


def encode_body(key, inputs, chunks, status):
    out = [struct.pack("<I", len(key)), key, struct.pack("<I", len(inputs))]
    for path, fields in inputs:
        out += [struct.pack("<I", len(path)), path,
                struct.pack("<" + INPUT_FORMAT, *(fields[f] for f in INPUT_FIELDS))]
    out.append(struct.pack("<I", len(chunks)))
    for stream, data in chunks:
        out += [struct.pack("<BI", stream, len(data)), data]
    out.append(struct.pack("<i", status))
    return b"".join(out)


def seal(body, version=1):
    """A record file around BODY, its header right."""
    return struct.pack("<8sIIQQ", MAGIC, version, 0, len(body), checksum(body)) + body


def encode_record(record):
    return seal(encode_body(record["key"], record["inputs"], record["chunks"], record["status"]))


# --- changed copies of the program -------------------------------------------

def _sections(data):
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError("not a little-endian ELF64 file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3a)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    names_at = headers[shstrndx][4]
    for h in headers:
        start = names_at + h[0]
        yield data[start:data.index(b"\0", start)].decode(), h


def build_id_span(path):
    """(offset, length) of the GNU build id's bytes in the ELF file PATH."""
    with open(path, "rb") as f:
        data = f.read()
    for name, h in _sections(data):
        if name == ".note.gnu.build-id":
            offset = h[4]
            namesz, descsz, _ = struct.unpack_from("<III", data, offset)
            return offset + 12 + ((namesz + 3) & ~3), descsz
    raise ValueError("%s has no GNU build id" % path)


def _flip_build_id(path):
    offset, length = build_id_span(path)
    with open(path, "r+b") as f:
        f.seek(offset)
        old = f.read(length)
        f.seek(offset)
        f.write(bytes(b ^ 0x5a for b in old))


def copy_program(program, into, build_id_changed=False, front_end_changed=False):
    """Copies the front end and the program proper into the directory INTO.
    The copies can be made those of another build (build_id_changed): the
    program's build id changed, and the front end's copy of it (by which it
    makes keys) with it. Or the front end alone can be another build of the
    front end for the same program (front_end_changed): its own build id
    changed."""
    os.makedirs(into, exist_ok=True)
    front = os.path.join(into, "lodex")
    proper = os.path.join(into, PROGRAM_NAME)
    shutil.copy2(os.path.realpath(program), front)
    shutil.copy2(program_beside(program), proper)
    if front_end_changed:
        _flip_build_id(front)
    if build_id_changed:
        offset, length = build_id_span(proper)
        with open(proper, "rb") as f:
            f.seek(offset)
            old = f.read(length)
        _flip_build_id(proper)
        with open(front, "rb") as f:
            data = f.read()
        if old not in data:
            raise ValueError("%s holds no copy of the build id of %s" % (front, proper))
        with open(front, "wb") as f:
            f.write(data.replace(old, bytes(b ^ 0x5a for b in old)))
    return front


def other_version(version):
    """A version string of the same length as VERSION, and not VERSION."""
    last = version[-1]
    return version[:-1] + ("8" if last == "9" else "9" if last.isdigit() else "x")


def module_of_another_version(module, version, into):
    """Writes to INTO a copy of MODULE that reports another version of the
    same length (its every NUL-ended VERSION string replaced); returns the
    new version, or None when the module holds no such string (the copy is
    then the same program)."""
    with open(module, "rb") as f:
        data = f.read()
    old = b"\0" + version.encode() + b"\0"
    new_version = other_version(version)
    changed = data.replace(old, b"\0" + new_version.encode() + b"\0")
    with open(into, "wb") as f:
        f.write(changed)
    os.chmod(into, 0o755)
    return new_version if changed != data else None
