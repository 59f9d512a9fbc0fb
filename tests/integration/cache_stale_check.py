#!/usr/bin/env python3
"""A record of lodex's answer cache is never stale: trials that each make a
small tree of package files, ask a question through the cache, change the
tree (or the environment, the target profile, the program), and ask again;
every answer through the cache must be the one a run without it gives, on
both streams and in the exit status.

  cache_stale_check.py LODEX WORK-DIR [--trials N] [--seed S] [--only I]

The trials are made under WORK-DIR (its file system is the one tested).
LODEX_CACHE_TRIALS sets the number of trials when --trials is not given
(the benchmark-sized run: LODEX_CACHE_TRIALS=3000). On a difference the
report names the seed and trial; --seed S --only I runs that trial alone.

Two rounds: the trees are made and left to age past the racy window, then
each trial asks (the record written), asks again (a hit, checked), changes,
and asks twice more; trees made after the wait (fresh trees) must not be
recorded at all, and are edited at once, within the tick of the read. Then
everything ages again and a second round of changes runs on all trees.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cache_support as cs  # noqa: E402

NAMES = ["alpha", "beta", "gamma", "delta", "eps"]
VERSIONS = ["0.9", "1.0", "1.2.3", "1.10", "2.0", "2.0.1"]


def package_text(rng, name, index, version=None):
    """A package file of NAME, requiring only packages after it (and now and
    then one that does not exist)."""
    version = version or rng.choice(VERSIONS)
    lines = ["# %s, %d" % (name, rng.randrange(1000)),
             "prefix=/opt/%s" % name, "libdir=${prefix}/lib", "includedir=${prefix}/include", "",
             "Name: %s" % name.capitalize(), "Description: the %s package" % name,
             "Version: %s" % version]
    later = NAMES[index + 1:]
    if later and rng.random() < 0.6:
        wanted = rng.sample(later, rng.randint(1, min(2, len(later))))
        lines.append("Requires: " + ", ".join(
            w + rng.choice(["", " >= 1.0", " < 3", " >= 2.0"]) for w in wanted))
    if later and rng.random() < 0.3:
        lines.append("Requires.private: " + rng.choice(later))
    if rng.random() < 0.05:
        lines.append("Requires: ghost")
    if rng.random() < 0.1:
        lines.append("Conflicts: %s < 1.0" % rng.choice(NAMES))
    libs = "-L${libdir} -l%s" % name
    if rng.random() < 0.2:
        libs += " -L/usr/lib"
    lines.append("Libs: " + libs)
    if rng.random() < 0.4:
        lines.append("Libs.private: -lm -pthread")
    cflags = "-I${includedir}/%s" % name
    if rng.random() < 0.2:
        cflags += " -I/usr/include"
    if rng.random() < 0.3:
        cflags += " -DWITH_%s=%d" % (name.upper(), rng.randrange(10))
    lines.append("Cflags: " + cflags)
    return "\n".join(lines) + "\n"


def profile_text(trial, define="acme", sysroot="sysroot"):
    return ("sysroot=%s/%s\nSysroot: ${sysroot}\nPath: %s/d0:%s/d1\n"
            "System.library.path: /usr/lib\nDefine: vendor=%s\n" % (trial, sysroot, trial, trial, define))


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)  # (a change made the file a directory)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def replace(temp, path):
    """Renames TEMP over PATH (a directory there is removed first)."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    os.replace(temp, path)


def same_size_edit(text, rng):
    """TEXT with one digit of its comment changed: the same size."""
    head, rest = text.split("\n", 1)
    digits = [i for i, c in enumerate(head) if c.isdigit()]
    i = rng.choice(digits)
    head = head[:i] + str((int(head[i]) + 1) % 10) + head[i + 1:]
    # The comment alone changes no answer: change a version digit of the
    # same size as well, when there is one.
    lines = rest.split("\n")
    for k, line in enumerate(lines):
        if line.startswith("Version: ") and line[-1].isdigit():
            lines[k] = line[:-1] + str((int(line[-1]) + 3) % 10)
            break
    return head + "\n" + "\n".join(lines)


class Trial:
    """One tree, its environment and question, and what was done to it."""

    def __init__(self, index, seed, work, program, patched, fresh):
        self.index, self.seed = index, seed
        self.rng = random.Random("%d/%d" % (seed, index))
        self.root = os.path.join(work, "t%05d" % index)
        self.cache = os.path.join(self.root, "cache")
        self.probe = os.path.join(self.root, "probe")
        self.log = []
        self.fresh = fresh
        self.patched = patched
        self.program = program
        self.made = False
        self.stats = new_stats()

    def note(self, text):
        self.log.append(text)

    # --- the tree -------------------------------------------------------
    def make(self):
        rng, root = self.rng, self.root
        os.makedirs(root)
        self.dirs = ["d0", "d1", "d2"]
        missing = "d0" if rng.random() < 0.15 else None
        self.where = {}
        for i, name in enumerate(NAMES):
            if rng.random() < 0.15 and name != "alpha":
                continue
            d = rng.choice([d for d in self.dirs if d != missing])
            path = os.path.join(root, d, name + ".lx")
            if rng.random() < 0.2:
                store = os.path.join(root, "store", name + ".lx")
                write(store, package_text(rng, name, i))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                os.symlink(store, path)
            else:
                write(path, package_text(rng, name, i))
            self.where[name] = d
            if rng.random() < 0.15:
                other = rng.choice([x for x in self.dirs if x != missing])
                write(os.path.join(root, other, name + ".lx"), package_text(rng, name, i))
            if rng.random() < 0.1:
                write(os.path.join(root, rng.choice(self.dirs[1:]), name + "-uninstalled.lx"),
                      package_text(rng, name, i))
            # Another version of the file, for re-linking later.
            write(os.path.join(root, "store", name + "-other.lx"), package_text(rng, name, i))
        for d in self.dirs:
            if d != missing:
                os.makedirs(os.path.join(root, d), exist_ok=True)
        if rng.random() < 0.2:
            # A link to nowhere in front of a package (what it points to may
            # appear later).
            name = rng.choice(NAMES)
            d = "d1" if missing == "d0" else "d0"
            link = os.path.join(root, d, name + ".lx")
            if not os.path.lexists(link):
                os.symlink(os.path.join(root, "nowhere.lx"), link)
        if rng.random() < 0.15:
            # A search directory reached through a link.
            os.rename(os.path.join(root, "d1"), os.path.join(root, "d1-a"))
            shutil.copytree(os.path.join(root, "d1-a"), os.path.join(root, "d1-b"), symlinks=True)
            for name in os.listdir(os.path.join(root, "d1-b")):
                p = os.path.join(root, "d1-b", name)
                if os.path.isfile(p) and not os.path.islink(p):
                    with open(p) as f:
                        text = f.read()
                    write(p, text.replace("Version: ", "Version: 7"))
            os.symlink("d1-a", os.path.join(root, "d1"))
        write(os.path.join(root, "targets", "board.lxtarget"), profile_text(root))
        write(os.path.join(root, "targets-alt", "board.lxtarget"), profile_text(root, "other", "sysroot2"))
        os.makedirs(os.path.join(root, "targets0"))
        self.env = {}
        relative = rng.random() < 0.2
        base = "" if relative else root + "/"
        self.env["LODEX_PATH"] = base + "d0:" + base + "d1"
        self.argv0 = os.path.realpath(self.program)
        style = rng.random()
        if style < 0.2:
            self.env["LODEX_TARGET"] = "board"
            self.env["LODEX_TARGET_PATH"] = root + "/targets0:" + root + "/targets"
            if rng.random() < 0.5:
                del self.env["LODEX_PATH"]
        elif style < 0.27:
            os.makedirs(os.path.join(root, "bin"))
            self.argv0 = os.path.join(root, "bin", "board-lodex")
            os.symlink(os.path.realpath(self.program), self.argv0)
            self.env["LODEX_TARGET_PATH"] = root + "/targets0:" + root + "/targets"
        else:
            self.env["LODEX_LIBDIR"] = base + "d2"
        # One trial in fifty has a program of its own to replace: each holds
        # four copies of the program (a sanitizer's program is tens of MB),
        # which a small file system image must hold.
        self.own_program = (not self.fresh) and self.index % 50 == 7 and self.patched is not None
        if self.own_program:
            bin_dir = os.path.join(root, "prog")
            self.argv0 = cs.copy_program(self.program, bin_dir)
            # Aged replacements, their times the same as the originals'.
            module = os.path.join(bin_dir, cs.PROGRAM_NAME)
            shutil.copy2(self.patched["module"], os.path.join(bin_dir, "module-new"))
            shutil.copy2(self.patched["front"], os.path.join(bin_dir, "front-new"))
            for new, old in (("module-new", cs.PROGRAM_NAME), ("front-new", "lodex")):
                st = os.stat(os.path.join(bin_dir, old))
                os.utime(os.path.join(bin_dir, new), ns=(st.st_atime_ns, st.st_mtime_ns))
            self.module = module
        self.question = self.pick_question()
        self.made = True

    def pick_question(self):
        rng = self.rng
        if self.own_program:
            return rng.choice([["--version"], ["--modversion", "lodex"], ["--atleast-lodex-version=%s" %
                                                                          self.patched["version"]],
                               ["--modversion", "lodex", "alpha"]])
        p = rng.choice(NAMES + ["alpha", "nosuch"] if rng.random() < 0.9 else NAMES)
        q = rng.choice(NAMES)
        v = rng.choice(VERSIONS)
        forms = [
            ["--cflags", p], ["--libs", p], ["--static", "--libs", p], ["--modversion", p],
            ["--exists", p], ["--atleast-version=" + v, p], ["--exact-version=" + v, p],
            ["--max-version=" + v, p], ["--list-all"], ["--print-requires", p],
            ["--print-requires-private", p], ["--print-provides", p], ["--variable=prefix", p],
            ["--print-variables", p], ["--libs-only-l", p], ["--libs-only-L", "--static", p],
            ["--cflags-only-I", p], ["--cflags-only-other", p], ["--uninstalled", p],
            ["--cflags", "--libs", p, q], ["--exists", "%s >= %s" % (p, v)], ["--short-errors", "--libs", p],
            ["--errors-to-stdout", "--print-errors", "--libs", p], ["--modversion", "./d1/%s.lx" % p],
            ["--define-variable=prefix=/x", "--cflags", p], ["--silence-errors", "--libs", p, q],
            ["--libs-only-other", "--static", p], ["--variable=vendor", p], ["--variable=lx_sysrootdir", p],
            ["--print-errors", "--exists", p, "%s > %s" % (q, v)], ["--modversion", p, q],
        ]
        if not self.fresh:
            # Questions that may read nothing of the tree.
            forms += [["--version"], ["--modversion", "lodex"], ["--help"]]
        return rng.choice(forms)

    # --- asking ---------------------------------------------------------
    def argv(self):
        return [self.argv0] + self.question

    def cwd(self):
        return self.root

    def ask(self, through_cache=True, probe=False):
        log = self.env.get("LODEX_LOG")
        logged = os.path.getsize(log) if log and os.path.isfile(log) else 0
        if not through_cache:
            result = cs.run(self.argv(), self.env, self.cwd())
            self.read_log(result, log, logged)
            return result
        before = cs.record_stamps(self.cache)
        result = cs.run(self.argv(), self.env, self.cwd(), cache=self.cache, probe=self.probe if probe else None)
        end = time.time_ns()
        self.read_log(result, log, logged)
        after = cs.record_stamps(self.cache)
        self.wrote = after != before
        for name, stamp in after.items():
            if before.get(name) != stamp:
                self.check_written(name, end)
        return result

    @staticmethod
    def read_log(result, log, logged):
        """What the run added to the log LODEX_LOG names."""
        if log and os.path.isfile(log):
            with open(log, "rb") as f:
                f.seek(logged)
                result.log = f.read()

    def check_written(self, name, end):
        """The record NAME, just written by a run that ended at END, rests
        on no input younger than the racy window. The run read its inputs
        before it ended: an input changed less than the window before END
        was too young when it was read, however long the run took to start
        (a loaded machine, a sanitizer's start)."""
        try:
            with open(os.path.join(self.cache, name), "rb") as f:
                record = cs.parse_record(f.read())
        except (cs.Damaged, FileNotFoundError) as e:
            self.stats["racy"].append("the record %s does not read back (%s): %s" % (name, e, self.describe()))
            return
        limit = end - int(cs.RACY_SECONDS * 1e9)
        for path, fields in record["inputs"]:
            newest = max(fields["mtime_ns"], fields["ctime_ns"])
            if fields["error"] == 0 and newest > limit:
                self.stats["racy"].append(
                    "a record rests on %s, changed %.3f s before the run that wrote it ended: %s"
                    % (path.decode(errors="replace"), (end - newest) / 1e9, self.describe()))

    # --- changes ----------------------------------------------------------
    def package_files(self):
        found = []
        for d in self.dirs:
            full = os.path.join(self.root, d)
            if os.path.isdir(full):
                found += [os.path.join(full, n) for n in sorted(os.listdir(full)) if n.endswith(".lx")]
        return found

    def some_file(self):
        """A package file the question probably reads."""
        files = [f for f in self.package_files() if os.path.isfile(f)]
        if not files:
            return None
        asked = [f for f in files if any(os.path.basename(f).startswith(a) for a in self.question)]
        return self.rng.choice(asked if asked and self.rng.random() < 0.7 else files)

    def change(self):
        rng = self.rng
        kinds = ["edit", "edit_same_size_old_mtime", "edit_old_mtime", "shadow", "remove", "rename_over",
                 "relink", "dangling", "link_target_appears", "link_target_appears", "to_directory", "uninstalled", "environment", "profile",
                 "new_directory", "unrelated", "nothing"]
        if self.own_program:
            kinds = ["module_in_place", "module_renamed", "front_end", "module_in_place", "module_renamed"]
        kind = rng.choice(kinds)
        getattr(self, "change_" + kind)()

    def change_nothing(self):
        self.note("nothing changed")

    def rewrite(self, path, text, keep_mtime):
        st = os.stat(path)
        with open(path, "r+" if os.path.isfile(path) else "w") as f:
            f.seek(0)
            f.write(text)
            f.truncate()
        if keep_mtime:
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))

    def change_edit(self, keep_mtime=False, same_size=False):
        path = self.some_file()
        if path is None:
            return self.change_new_directory()
        with open(path) as f:
            text = f.read()
        if same_size:
            new = same_size_edit(text, self.rng)
        else:
            name = os.path.basename(path)[:-3].replace("-uninstalled", "")
            index = NAMES.index(name) if name in NAMES else 0
            new = package_text(self.rng, name, index)
        self.note("edited %s%s%s" % (path, " (same size)" if same_size else "",
                                     " and put its mtime back" if keep_mtime else ""))
        self.rewrite(path, new, keep_mtime)

    def change_edit_same_size_old_mtime(self):
        self.change_edit(keep_mtime=True, same_size=True)

    def change_edit_old_mtime(self):
        self.change_edit(keep_mtime=True)

    def change_shadow(self):
        name = self.rng.choice(NAMES)
        d = "d0"
        if self.where.get(name) == "d0":
            d = "d1" if "LODEX_PATH" not in self.env else "d0"
        path = os.path.join(self.root, d, name + ".lx")
        if os.path.lexists(path):
            return self.change_edit()
        self.note("shadowed %s by %s" % (name, path))
        write(path, package_text(self.rng, name, NAMES.index(name), version="3.0"))

    def change_remove(self):
        files = self.package_files()
        if not files:
            return self.change_shadow()
        path = self.rng.choice(files)
        self.note("removed %s" % path)
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
        else:
            os.unlink(path)

    def change_rename_over(self):
        path = self.some_file()
        if path is None:
            return self.change_shadow()
        name = os.path.basename(path)[:-3].replace("-uninstalled", "")
        index = NAMES.index(name) if name in NAMES else 0
        temp = os.path.join(os.path.dirname(path), ".new")
        write(temp, package_text(self.rng, name, index))
        self.note("renamed a new file over %s" % path)
        replace(temp, path)

    def change_relink(self):
        root = self.root
        if os.path.islink(os.path.join(root, "d1")) and self.rng.random() < 0.5:
            now = os.readlink(os.path.join(root, "d1"))
            target = "d1-b" if now == "d1-a" else "d1-a"
            os.symlink(target, os.path.join(root, ".d1-new"))
            os.replace(os.path.join(root, ".d1-new"), os.path.join(root, "d1"))
            self.note("re-linked the search directory d1 to %s" % target)
            return
        name = self.rng.choice(NAMES)
        d = self.where.get(name, "d1")
        path = os.path.join(root, d, name + ".lx")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        other = os.path.join(root, "store", name + "-other.lx")
        if os.path.islink(path) and os.readlink(path) == other:
            other = os.path.join(root, "store", name + ".lx")
            if not os.path.exists(other):
                write(other, package_text(self.rng, name, NAMES.index(name)))
        os.symlink(other, path + ".new")
        replace(path + ".new", path)
        self.note("linked %s to %s" % (path, other))

    def change_dangling(self):
        path = self.some_file() or os.path.join(self.root, "d1", "alpha.lx")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.join(self.root, "nowhere.lx"), path + ".new")
        replace(path + ".new", path)
        self.note("made %s a link to nowhere" % path)

    def change_link_target_appears(self):
        """What a link to nowhere points to is made: neither the link nor
        its directory changes."""
        target = os.path.join(self.root, "nowhere.lx")
        dangling = [p for p in self.package_files() if os.path.islink(p) and os.readlink(p) == target]
        if os.path.exists(target) or not dangling:
            return self.change_dangling()
        name = os.path.basename(dangling[0])[:-3].replace("-uninstalled", "")
        index = NAMES.index(name) if name in NAMES else 0
        write(target, package_text(self.rng, name, index, version="6.0"))
        self.note("made %s, which %s points to" % (target, dangling[0]))

    def change_to_directory(self):
        path = self.some_file()
        if path is None:
            return self.change_shadow()
        os.unlink(path)
        os.mkdir(path)
        self.note("made %s a directory" % path)

    def change_uninstalled(self):
        name = self.rng.choice(NAMES)
        d = self.rng.choice(["d0", "d1", "d2"])
        path = os.path.join(self.root, d, name + "-uninstalled.lx")
        self.note("added the uninstalled variant %s" % path)
        write(path, package_text(self.rng, name, NAMES.index(name), version="4.0"))

    def change_environment(self):
        rng, env, root = self.rng, self.env, self.root
        choices = {
            "LODEX_PATH": [None, root + "/d1:" + root + "/d0", root + "/d0", root + "/d2:" + root + "/d1"],
            "LODEX_LIBDIR": [None, root + "/d1", ""],
            "LODEX_DISABLE_UNINSTALLED": [None, "1"],
            "LODEX_SYSROOT_DIR": [None, "/sr", "/sr2"],
            "LODEX_ALLOW_SYSTEM_CFLAGS": [None, "1"],
            "LODEX_ALLOW_SYSTEM_LIBS": [None, "1"],
            "LODEX_SYSTEM_INCLUDE_PATH": [None, "/opt/alpha/include", "/opt/beta/include:/usr/include"],
            "LODEX_SYSTEM_LIBRARY_PATH": [None, "/opt/alpha/lib", "/opt/gamma/lib"],
            "C_INCLUDE_PATH": [None, "/opt/beta/include"],
            "CPLUS_INCLUDE_PATH": [None, "/opt/gamma/include"],
            "LODEX_TOP_BUILD_DIR": [None, "/top"],
            "LODEX_TARGET": [None, "board", "aarch64-linux-gnu", ""],
            "LODEX_TARGET_PATH": [None, root + "/targets-alt:" + root + "/targets", root + "/targets"],
            "LODEX_DEBUG_SPEW": [None, ""],
            "LODEX_LOG": [None, root + "/log"],
            "CHARSET": [None, "UTF-8", "ISO-8859-1"],
        }
        name = rng.choice(sorted(choices))
        values = [v for v in choices[name] if v != env.get(name)]
        value = rng.choice(values)
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
        self.note("set %s=%r" % (name, value))

    def change_profile(self):
        rng, root = self.rng, self.root
        if "LODEX_TARGET" not in self.env and not self.argv0.endswith("board-lodex"):
            self.env["LODEX_TARGET"] = "board"
            self.env["LODEX_TARGET_PATH"] = root + "/targets0:" + root + "/targets"
            self.note("set LODEX_TARGET=board")
            return
        how = rng.choice(["edit", "edit_old_mtime", "shadow", "remove"])
        path = os.path.join(root, "targets", "board.lxtarget")
        if how == "shadow":
            write(os.path.join(root, "targets0", "board.lxtarget"), profile_text(root, "shadow"))
        elif how == "remove":
            if os.path.exists(path):
                os.unlink(path)
        else:
            if not os.path.exists(path):
                write(path, profile_text(root))
            self.rewrite(path, profile_text(root, "acmf"), how == "edit_old_mtime")
        self.note("target profile: %s" % how)

    def change_new_directory(self):
        d = os.path.join(self.root, "d0")
        if os.path.lexists(d):
            return self.change_shadow()
        write(os.path.join(d, "alpha.lx"), package_text(self.rng, "alpha", 0, version="5.0"))
        self.note("made the missing search directory d0")

    def change_unrelated(self):
        d = self.rng.choice(["d0", "d1", "d2"])
        write(os.path.join(self.root, d, "zeta.lx"), package_text(self.rng, "zeta", len(NAMES)))
        self.note("added zeta.lx to %s" % d)

    def change_module_in_place(self):
        with open(self.patched["module"], "rb") as f:
            data = f.read()
        st = os.stat(self.module)
        with open(self.module, "r+b") as f:
            f.write(data)
            f.truncate()
        keep = self.rng.random() < 0.5
        if keep:
            os.utime(self.module, ns=(st.st_atime_ns, st.st_mtime_ns))
        self.note("rewrote the module in place with another version%s" % (" (mtime put back)" if keep else ""))

    def change_module_renamed(self):
        new = os.path.join(os.path.dirname(self.module), "module-new")
        if not os.path.exists(new):
            return self.change_module_in_place()
        os.replace(new, self.module)
        self.note("renamed a module of another version over the module")

    def change_front_end(self):
        d = os.path.dirname(self.module)
        new = os.path.join(d, "front-new")
        if not os.path.exists(new):
            return self.change_module_in_place()
        os.replace(new, os.path.join(d, "lodex"))
        self.change_module_renamed()
        self.note("renamed a front end of another build over the front end")

    # --- a round ----------------------------------------------------------
    def describe(self):
        return ("trial %d (seed %d, %s tree) in %s\n  question: %s\n  environment: %r\n  steps: %s"
                % (self.index, self.seed, "fresh" if self.fresh else "aged", self.root,
                   " ".join(self.argv()), self.env, "; ".join(self.log)))

    def compare(self, label, cached, stats):
        fresh = self.ask(through_cache=False)
        stats["compared"] += 1
        if not cached.same(fresh) or cached.log != fresh.log:
            stats["differences"].append("%s: %s\n  through the cache: %r\n  without it:        %r"
                                        % (label, self.describe(), cached, fresh))
        return fresh

    def round(self, number, stats):
        if self.fresh and number == 1:
            return self.fresh_round(stats)
        first = self.ask(probe=True)
        wrote = self.wrote
        answer = self.compare("round %d, first ask" % number, first, stats)
        stats["asked"] += 1
        stats["recorded"] += wrote
        stats["served"] += wrote or first.hit
        again = self.ask(probe=True)
        self.compare("round %d, asked again unchanged" % number, again, stats)
        stats["hits"] += again.hit
        if wrote and not again.hit:
            stats["lost"].append("round %d: a record was written but the same question again was no hit: %s"
                                 % (number, self.describe()))
        self.change()
        if self.rng.random() < 0.3:
            self.change()
        after = self.ask()
        fresh = self.compare("round %d, after the change" % number, after, stats)
        stats["changed_answers"] += not fresh.same(answer)
        self.compare("round %d, after the change, asked again" % number, self.ask(), stats)

    def fresh_round(self, stats):
        self.make()
        expected = self.ask(through_cache=False)
        first = self.ask()
        path = self.some_file()
        if path is not None:
            with open(path) as f:
                text = f.read()
            self.rewrite(path, same_size_edit(text, self.rng), keep_mtime=True)
            self.note("edited %s at once after the read (same size, mtime put back)" % path)
        stats["compared"] += 1
        if not first.same(expected):
            stats["differences"].append("round 1 (fresh tree), first ask: %s\n  through the cache: %r\n"
                                        "  without it:        %r" % (self.describe(), first, expected))
        self.compare("round 1 (fresh tree), after the edit", self.ask(), stats)
        self.compare("round 1 (fresh tree), after the edit, asked again", self.ask(), stats)


def toggle(env, name, values):
    """Sets NAME to the other of its two VALUES (None: unset)."""
    now = env.get(name)
    value = values[1] if now == values[0] else values[0]
    if value is None:
        env.pop(name, None)
    else:
        env[name] = value
    return value


class KeyTrial(Trial):
    """A tree where one thing of the key (a variable, the program's name,
    the working directory) changes the answer to the question; the change
    moves it between its two values."""

    def make(self):
        rng, root = self.rng, self.root
        v = lambda: rng.choice(VERSIONS)  # noqa: E731
        foo = ("prefix=/opt/foo\nName: foo\nDescription: foo\nVersion: %s\n"
               "Cflags: -I${prefix}/include -I/usr/include -DFOO%d\nLibs: -L${prefix}/lib -L/usr/lib -lfoo\n")
        write(os.path.join(root, "d0", "foo.lx"), foo % (v(), rng.randrange(10)))
        write(os.path.join(root, "d0", "foo-uninstalled.lx"), foo % ("9.9", 99))
        for d, version in (("d0", "1.0"), ("d1", "2.0"), ("d2", "3.0"), ("d3", "4.0"), ("sub/d0", "5.0")):
            write(os.path.join(root, d, "bar.lx"), "Name: bar\nDescription: bar\nVersion: %s\n" % version)
        write(os.path.join(root, "targets", "board.lxtarget"), profile_text(root))
        write(os.path.join(root, "targets-alt", "board.lxtarget"), profile_text(root, "other", "sysroot2"))
        os.makedirs(os.path.join(root, "bin"))
        os.symlink(os.path.realpath(self.program), os.path.join(root, "bin", "board-lodex"))
        self.argv0 = os.path.realpath(self.program)
        self.env = {"LODEX_PATH": root + "/d0", "LODEX_LIBDIR": root + "/d2"}
        self.in_sub = False
        scenarios = [
            ("LODEX_PATH", [root + "/d0:" + root + "/d1", root + "/d1:" + root + "/d0"], ["--modversion", "bar"]),
            ("LODEX_PATH", [None, root + "/d1"], ["--modversion", "bar"]),
            ("LODEX_LIBDIR", [root + "/d2", root + "/d3"], ["--modversion", "bar"]),
            ("LODEX_DISABLE_UNINSTALLED", [None, "1"], ["--modversion", "foo"]),
            ("LODEX_DISABLE_UNINSTALLED", [None, "1"], ["--uninstalled", "foo"]),
            ("LODEX_SYSROOT_DIR", [None, "/sr"], ["--cflags", "foo"]),
            ("LODEX_TOP_BUILD_DIR", [None, "/top"], ["--variable=lx_top_builddir", "foo"]),
            ("LODEX_ALLOW_SYSTEM_CFLAGS", [None, "1"], ["--cflags", "foo"]),
            ("LODEX_ALLOW_SYSTEM_LIBS", [None, "1"], ["--libs", "foo"]),
            ("LODEX_SYSTEM_INCLUDE_PATH", [None, "/opt/foo/include"], ["--cflags", "foo"]),
            ("C_INCLUDE_PATH", [None, "/opt/foo/include"], ["--cflags", "foo"]),
            ("CPLUS_INCLUDE_PATH", [None, "/opt/foo/include"], ["--cflags", "foo"]),
            ("LODEX_SYSTEM_LIBRARY_PATH", [None, "/opt/foo/lib"], ["--libs", "foo"]),
            ("LODEX_TARGET", [None, "board"], ["--variable=vendor", "foo"]),
            ("LODEX_TARGET_PATH", [root + "/targets", root + "/targets-alt"], ["--variable=vendor", "foo"]),
            ("LODEX_DEBUG_SPEW", [None, ""], ["--modversion", "foo"]),
            ("LODEX_LOG", [None, root + "/log"], ["--modversion", "foo"]),
            ("program name", None, ["--variable=vendor", "foo"]),
            ("working directory", None, ["--modversion", "bar"]),
        ]
        self.scenario = rng.choice(scenarios)
        name, values, self.question = self.scenario
        if name in ("LODEX_TARGET_PATH", "program name"):
            self.env["LODEX_TARGET_PATH"] = root + "/targets"
        if name == "LODEX_TARGET_PATH":
            self.env["LODEX_TARGET"] = "board"
        if name == "working directory":
            self.env["LODEX_PATH"] = "d0"
        if values is not None and values[0] is not None:
            self.env[name] = values[0]
        if values is not None and values[0] is None:
            self.env.pop(name, None)
        self.own_program = False
        self.made = True

    def cwd(self):
        return os.path.join(self.root, "sub") if self.in_sub else self.root

    def change(self):
        name, values, _ = self.scenario
        if name == "program name":
            plain = os.path.realpath(self.program)
            self.argv0 = os.path.join(self.root, "bin", "board-lodex") if self.argv0 == plain else plain
            self.note("ran as %s" % self.argv0)
        elif name == "working directory":
            self.in_sub = not self.in_sub
            self.note("ran in %s" % self.cwd())
        else:
            self.note("set %s=%r" % (name, toggle(self.env, name, values)))

    def some_file(self):
        return None


def new_stats():
    return {"compared": 0, "asked": 0, "recorded": 0, "served": 0, "hits": 0, "changed_answers": 0,
            "differences": [], "racy": [], "lost": []}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lodex")
    parser.add_argument("work")
    parser.add_argument("--trials", type=int, default=int(os.environ.get("LODEX_CACHE_TRIALS", "300")))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--only", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    parser.add_argument("--fresh-every", type=int, default=8,
                        help="one trial in this many has a fresh tree (made just before its first question)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    lodex = os.path.realpath(args.lodex)
    if not os.path.exists(cs.program_beside(lodex)):
        print("FAIL: no %s beside %s" % (cs.PROGRAM_NAME, lodex))
        return 1
    os.makedirs(args.work, exist_ok=True)
    work = os.path.realpath(tempfile.mkdtemp(prefix="lodex-cache-stale-", dir=args.work))
    kind = cs.file_system(work)
    print("seed %d, %d trials on %s (%s)" % (seed, args.trials, work, kind))
    try:
        version = cs.run([lodex, "--version"], {}, work).out.decode().strip()
        patched = {}
        patched["version"] = cs.module_of_another_version(cs.program_beside(lodex), version,
                                                          os.path.join(work, "module-other"))
        patched["module"] = os.path.join(work, "module-other")
        patched["front"] = cs.copy_program(lodex, os.path.join(work, "front-other"), front_end_changed=True)
        if patched["version"] is None:
            print("note: the module holds no version string %r to change; a replaced program answers the same"
                  % version)
            patched["version"] = version
        return run_trials(lodex, work, seed, args, patched)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def run_trials(lodex, work, seed, args, patched):
    indices = [args.only] if args.only is not None else range(args.trials)
    # One trial in eight is made after the wait: a fresh tree.
    # One in four changes what the key holds: a variable, the program's
    # name, the working directory.
    every = args.fresh_every
    trials = [(KeyTrial if i % 4 == 1 and i % every != every - 1 else Trial)(
        i, seed, work, lodex, patched, fresh=(i % every == every - 1)) for i in indices]
    stats = new_stats()
    jobs = min(8, os.cpu_count() or 2)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(lambda t: t.make(), [t for t in trials if not t.fresh]))
        cs.age()
        list(pool.map(lambda t: t.round(1, t.stats), trials))
        cs.age()
        list(pool.map(lambda t: t.round(2, t.stats), trials))
    for t in trials:
        for name, value in t.stats.items():
            stats[name] += value
    print("%d answers through the cache compared with runs without it: %d differences"
          % (stats["compared"], len(stats["differences"])))
    print("%d first asks of aged trees: %d wrote a record, %d more were hits already; %d of the same questions"
          " again were hits" % (stats["asked"], stats["recorded"], stats["served"] - stats["recorded"],
                                stats["hits"]))
    print("%d changes changed the answer; %d records rest on an input younger than %.0f s (0 expected)"
          % (stats["changed_answers"], len(stats["racy"]), cs.RACY_SECONDS))
    failed = False
    for problem in stats["differences"][:20] + stats["racy"][:10] + stats["lost"][:10]:
        print("FAIL: " + problem)
        failed = True
    # The cache must be in use: most questions of aged trees are recorded
    # (those that are not: LODEX_DEBUG_SPEW, LODEX_LOG).
    if stats["asked"] and stats["served"] < stats["asked"] // 2:
        print("FAIL: only %d of %d first asks wrote a record or were hits" % (stats["served"], stats["asked"]))
        failed = True
    if failed:
        print("seed %d: rerun with --seed %d [--only TRIAL] (LODEX_CACHE_TRIALS=%d)"
              % (seed, seed, args.trials))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
