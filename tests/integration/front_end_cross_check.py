"""A front end built by the test (for AArch64 without the C library, run by
qemu-user; or here, on libc): it answers a hit from a record exactly, sees
a changed input, and hands every other run to the program proper. The
record is made here, in the format and with the key the program writes
(cache_support.py and src/tools/cache_key.h), for the build id compiled
into this front end.

    front_end_cross_check.py FRONT-END QEMU|- SOURCE-DIR WORK-DIR
"""

import os
import re
import struct
import subprocess
import sys

import cache_support as cs

BUILD_ID = bytes(range(1, 21))  # as the test's header gives it to the front end


def key_variables(source):
    with open(os.path.join(source, "src/tools/cache_key.h")) as f:
        text = f.read()
    table = text[text.index("kKeyEnvironment[] = {"):]
    return re.findall(r'"([A-Z_]+)"', table[:table.index("};")])


def credentials():
    """The credentials a program run from here has: this process's (the
    effective capabilities as /proc tells them)."""
    with open("/proc/self/status") as f:
        effective = int(re.search(r"^CapEff:\s*([0-9a-f]+)$", f.read(), re.M).group(1), 16)
    groups = os.getgroups()
    numbers = [os.geteuid(), os.getegid(), effective & 0xffffffff, effective >> 32, len(groups)] + groups
    return b"".join(struct.pack("<I", number) for number in numbers)


def run_key(variables, cwd, argv, env):
    def counted(data):
        return struct.pack("<I", len(data)) + data
    key = (b"lodex-key-2\0" + counted(BUILD_ID) + credentials() + counted(cwd.encode()) +
           counted(str(len(argv)).encode()))
    for arg in argv:
        key += counted(arg.encode())
    for name in variables:
        key += b"\0" if name not in env else b"\1" + counted(env[name].encode())
    return key


def fnv1a64(data, seed):
    h = seed
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & cs.M64
    return h


def record_name(key):
    return "%016x%016x.lxr" % (fnv1a64(key, 0xcbf29ce484222325), fnv1a64(key, 0x84222325cbf29ce4))


def stamp(path):
    st = os.stat(path)
    return {"error": 0, "dev": st.st_dev, "ino": st.st_ino, "mode": st.st_mode, "uid": st.st_uid,
            "gid": st.st_gid, "size": st.st_size, "mtime_ns": st.st_mtime_ns, "ctime_ns": st.st_ctime_ns}


def main():
    front, qemu, source, work = sys.argv[1:5]
    failures = 0

    def check(name, expected, actual):
        nonlocal failures
        if expected == actual:
            print("ok: " + name)
        else:
            print("FAIL: %s\n  expected: %r\n  actual:   %r" % (name, expected, actual))
            failures += 1

    cache = os.path.join(work, "cache")
    os.makedirs(cache, mode=0o700, exist_ok=True)
    os.chmod(cache, 0o700)
    package = os.path.join(work, "a.lx")
    with open(package, "w") as f:
        f.write("Name: a\nVersion: 1\nDescription: d\n")
    env = {"LODEX_PATH": work, "LODEX_CACHE_DIR": cache}
    argv = [front, "--cflags", "a"]
    key = run_key(key_variables(source), os.path.realpath(work), argv, env)
    record = {"key": key, "inputs": [(package.encode(), stamp(package)),
                                     ((package + ".none").encode(), dict(stamp(package), error=2))],
              "chunks": [(2, b"warning\n"), (1, b"-I/a \0 bytes\n"), (2, b"more\n")], "status": 3}
    with open(os.path.join(cache, record_name(key)), "wb") as f:
        f.write(cs.encode_record(record))

    def ask():
        runner = [] if qemu == "-" else [qemu]
        done = subprocess.run(runner + argv, env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        return done.returncode, done.stdout, done.stderr

    check("a hit prints the record as it was written", (3, b"-I/a \0 bytes\n", b"warning\nmore\n"), ask())
    with open(package, "a") as f:
        f.write("Cflags: -I/changed\n")
    status, out, err = ask()
    check("a changed input is no hit: the program proper is run", (1, b"", True),
          (status, out, err.startswith(b"lodex: cannot run the program: ")))
    env["LODEX_CACHE_DIR"] = ""
    status, out, err = ask()
    check("without the cache the program proper is run", (1, True), (status, err.startswith(b"lodex: cannot run")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
