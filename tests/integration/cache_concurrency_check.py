#!/usr/bin/env python3
"""Eight lodex processes at once on one cache directory, asking the same and
different questions while the tree changes under them: every answer is one
a run without the cache gives for a state the tree was in while the
question was asked, and afterwards every record in the directory is whole.

  cache_concurrency_check.py LODEX WORK-DIR [--seed S] [--steps N]

The search path is three links, each to one of three aged directories (one
package file each): a change re-points a link, so the tree moves between 27
states whose answers are known beforehand. A run may read each link at a
different moment; an answer is right when it is the answer of some state
whose every link's state held at a moment of the run.
"""

import argparse
import itertools
import os
import random
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cache_support as cs  # noqa: E402

WORKERS = 8
LINKS = ["p0", "p1", "p2"]
STATES = range(3)

CONTENT = {
    ("top", 0): "Version: 1.0\nRequires: mid\nCflags: -DTOP0\nLibs: -ltop\n",
    ("top", 1): "Version: 1.1\nRequires: mid >= 2, base\nCflags: -DTOP1 -I/opt/top\nLibs: -ltop -lm\n",
    ("top", 2): "Version: 3\nLibs: -ltop3\nLibs.private: -ldl\n",
    ("mid", 0): "Version: 1.0\nRequires: base\nCflags: -DMID0\nLibs: -lmid\n",
    ("mid", 1): "Version: 2.0\nCflags: -DMID1\nLibs: -lmid\nRequires.private: base >= 2\n",
    ("mid", 2): "Version: 2.5\nRequires: base >= 2\nLibs: -lmid -L/opt/mid\n",
    ("base", 0): "Version: 1.0\nLibs: -lbase\n",
    ("base", 1): "Version: 2.0\nCflags: -DBASE1\nLibs: -lbase\n",
    ("base", 2): "Version: 3.0\nLibs: -lbase\nLibs.private: -lz\nConflicts: top < 1\n",
}
PACKAGES = ["top", "mid", "base"]

QUESTIONS = [["--cflags", "top"], ["--libs", "top"], ["--static", "--libs", "top"], ["--modversion", "mid"],
             ["--exists", "top"], ["--print-requires", "top"], ["--list-all"], ["--cflags", "--libs", "mid"],
             ["--atleast-version=2", "mid"], ["--modversion", "base", "top"],
             ["--print-errors", "--exists", "mid >= 2"], ["--print-requires-private", "mid"]]


class Tree:
    def __init__(self, root, lodex):
        self.root, self.lodex = root, lodex
        self.env = {"LODEX_PATH": ":".join(os.path.join(root, l) for l in LINKS), "LODEX_LIBDIR": ""}
        for k, pkg in enumerate(PACKAGES):
            for s in STATES:
                d = os.path.join(root, "states", "%s-%d" % (LINKS[k], s))
                os.makedirs(d)
                with open(os.path.join(d, pkg + ".lx"), "w") as f:
                    # Each state its own description: --list-all tells them apart.
                    f.write("Name: %s\nDescription: the %s package in state %d\n%s" % (pkg, pkg, s, CONTENT[(pkg, s)]))
        self.state = [0, 0, 0]
        for k in range(3):
            os.symlink(self.target(k, 0), os.path.join(root, LINKS[k]))
        self.lock = threading.Lock()
        self.history = []  # (link, state) of each change, in order
        self.serial = 0

    def target(self, k, s):
        return os.path.join("states", "%s-%d" % (LINKS[k], s))

    def point(self, k, s):
        temp = os.path.join(self.root, ".%s-%d" % (LINKS[k], self.serial))
        self.serial += 1
        os.symlink(self.target(k, s), temp)
        os.replace(temp, os.path.join(self.root, LINKS[k]))
        self.state[k] = s

    def flip(self, k, s):
        with self.lock:
            self.point(k, s)
            self.history.append((k, s))

    def moment(self):
        with self.lock:
            return len(self.history), tuple(self.state)

    def states_between(self, start, state_at_start, end):
        seen = [{s} for s in state_at_start]
        for k, s in self.history[start:end]:
            seen[k].add(s)
        return seen


def ask(tree, question, cache, probe=None, env=None):
    return cs.run([tree.lodex] + question, env or tree.env, tree.root, cache=cache, probe=probe)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lodex")
    parser.add_argument("work")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--steps", type=int, default=int(os.environ.get("LODEX_CACHE_STEPS", "150")))
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    lodex = os.path.realpath(args.lodex)
    os.makedirs(args.work, exist_ok=True)
    work = os.path.realpath(tempfile.mkdtemp(prefix="lodex-cache-concurrency-", dir=args.work))
    print("seed %d, %d workers of %d steps, in %s (%s)" % (seed, WORKERS, args.steps, work, cs.file_system(work)))
    try:
        return check(lodex, work, seed, args.steps)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(lodex, work, seed, steps):
    tree = Tree(os.path.join(work, "tree"), lodex)
    cache = os.path.join(work, "cache")
    # What a run without the cache answers in each state.
    known = {}
    for combo in itertools.product(STATES, repeat=3):
        for k, s in enumerate(combo):
            tree.point(k, s)
        for qi, q in enumerate(QUESTIONS):
            r = ask(tree, q, None)
            known[(combo, qi)] = (r.status, r.out, r.err)
    for k in range(3):
        tree.point(k, 0)
    cs.age()

    failures = []
    counts = {"asked": 0, "hits": 0, "changes": 0}
    counts_lock = threading.Lock()

    def checked(qi, result, start, state_at_start, end):
        seen = tree.states_between(start, state_at_start, end)
        answers = {known[(combo, qi)] for combo in itertools.product(*seen)}
        if (result.status, result.out, result.err) not in answers:
            failures.append("lodex %s, the links in the states %r while it ran: %r\n  expected one of %r"
                            % (" ".join(QUESTIONS[qi]), seen, result, sorted(answers)))

    def worker(index, env, phase):
        rng = random.Random("%d/%s/%d" % (seed, phase, index))
        probe = os.path.join(work, "probe-%s-%d" % (phase, index))
        asked = hits = changes = 0
        for step in range(steps):
            if rng.random() < 0.15:
                tree.flip(rng.randrange(3), rng.choice(STATES))
                changes += 1
                continue
            # Half the questions come from a short list: the same record
            # is often written and read by several runs at once.
            qi = rng.randrange(3) if rng.random() < 0.5 else rng.randrange(len(QUESTIONS))
            start, state = tree.moment()
            result = ask(tree, QUESTIONS[qi], cache, probe=probe, env=env)
            end, _ = tree.moment()
            checked(qi, result, start, state, end)
            asked += 1
            hits += result.hit
        with counts_lock:
            counts["asked"] += asked
            counts["hits"] += hits
            counts["changes"] += changes

    def same_question_at_once(env):
        """All workers ask one question at the same moment, in a state
        just reached: many runs write the same record together."""
        barrier = threading.Barrier(WORKERS)
        rng = random.Random("%d/burst" % seed)
        plan = [(rng.randrange(3), rng.choice(STATES), rng.randrange(len(QUESTIONS))) for _ in range(12)]

        def one(index):
            for k, s, qi in plan:
                if index == 0:
                    tree.flip(k, s)
                barrier.wait()
                start, state = tree.moment()
                result = ask(tree, QUESTIONS[qi], cache, env=env)
                end, _ = tree.moment()
                checked(qi, result, start, state, end)
                barrier.wait()

        run_all(one)

    def run_all(target, *extra):
        threads = [threading.Thread(target=target, args=(i,) + extra) for i in range(WORKERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    run_all(worker, tree.env, "roomy")
    same_question_at_once(tree.env)
    # A directory bounded to a few records: records are removed while
    # others read and write them.
    small = dict(tree.env, LODEX_CACHE_MAX="3000")
    run_all(worker, small, "bounded")
    same_question_at_once(small)

    damaged = cs.damaged_records(cache)
    leftovers = cs.temporaries(cache)
    # Every record still there is a hit or a clean miss.
    for qi, q in enumerate(QUESTIONS):
        for _ in range(2):
            got = ask(tree, q, cache)
            want = ask(tree, q, None)
            if not got.same(want):
                failures.append("after the runs, lodex %s: %r\n  expected %r" % (" ".join(q), got, want))

    print("%d answers, %d of them hits, %d changes: %d wrong answers" %
          (counts["asked"], counts["hits"], counts["changes"], len(failures)))
    print("%d records left, %d damaged; %d temporary files left" %
          (len(cs.records(cache)), len(damaged), len(leftovers)))
    for f in failures[:20]:
        print("FAIL: " + f)
    for d in damaged[:20]:
        print("FAIL: damaged record " + d)
    if leftovers:
        print("FAIL: temporary files left: %r" % leftovers)
    if counts["hits"] == 0:
        print("FAIL: no run was a hit: the cache was not exercised")
    bad = failures or damaged or leftovers or counts["hits"] == 0
    if bad:
        print("seed %d: rerun with --seed %d" % (seed, seed))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
