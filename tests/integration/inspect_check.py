"""Checks lodex-inspect json against lodex, question by question.

  inspect_check.py SCHEMA LODEX LODEX-INSPECT QUESTIONS-FILE [DOCUMENT...]

Each line of QUESTIONS-FILE is a question: "[--static ]MODULES". For each,
the document lodex-inspect prints must validate against the schema, give
lodex's exit status and messages for `lodex --cflags --libs [--static]
MODULES`, its flags' texts joined by blanks must be lodex's output byte for
byte, each package's version must be what `lodex --modversion` prints
for its key, and the flags of each kind, less those equal to the one kept
before them, what lodex prints with --libs-only-l and the like. The DOCUMENTs given after the file are validated too. The
environment (LODEX_PATH, ...) is passed on. Prints one line per failure and
a summary; exits 1 on any failure.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

import jsonschema


def run(argv):
    done = subprocess.run(argv, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def check(question, schema, lodex, inspect):
    words = question.split(" ", 1)
    static = words[0] == "--static"
    modules = words[1] if static else question
    flags = ["--static"] if static else []
    status, text, err = run([inspect, "json"] + flags + [modules])
    problems = []
    try:
        document = json.loads(text.decode("utf-8", "surrogateescape"))
        jsonschema.validate(document, schema)
    except (ValueError, jsonschema.ValidationError) as error:
        return ["%s: not a valid document: %s" % (question, str(error).splitlines()[0])]
    expected_status, expected_out, expected_err = run([lodex, "--cflags", "--libs"] + flags + [modules])
    if status != expected_status or document["status"] != expected_status:
        problems.append("%s: status %d (document %d), lodex %d" % (question, status, document["status"], expected_status))
    messages = os.fsencode(document["messages"])
    if messages != expected_err:
        problems.append("%s: messages %r, lodex printed %r" % (question, messages, expected_err))
    if expected_status == 0:
        joined = b"".join(os.fsencode(flag["text"]) + b" " for flag in document["flags"]) + b"\n"
        if joined != expected_out:
            problems.append("%s: texts joined %r, lodex printed %r" % (question, joined, expected_out))
        keys = [package["key"] for package in document["packages"]]
        _, versions, _ = run([lodex, "--modversion"] + keys)
        mine = b"".join(os.fsencode(package["version"] or "(null)") + b"\n" for package in document["packages"])
        if versions != mine:
            problems.append("%s: versions %r, lodex --modversion printed %r" % (question, mine, versions))
        if not any(package["requested"] for package in document["packages"]):
            problems.append("%s: no package is marked requested" % question)
        texts = [flag["text"] for flag in document["flags"]]
        # (Without a pair or a repeat, picking a kind is all there is to it.)
        telling = len(set(texts)) < len(texts) or any(len(flag["words"]) > 1 for flag in document["flags"])
        for option, kinds in KIND_OPTIONS if telling else []:
            # The flags of the kinds, each left out that equals the one kept
            # before it, but for the pairs only the answer as data makes
            # (lodex compares their words one by one): what lodex prints
            # with the option.
            texts = []
            for flag in document["flags"]:
                joined_here = len(flag["words"]) == 2 and flag["words"][0] not in ("-framework", "-idirafter")
                if flag["kind"] in kinds and (not texts or texts[-1] != flag["text"] or joined_here):
                    texts.append(flag["text"])
            mine = b"".join(os.fsencode(text) + b" " for text in texts) + b"\n"
            _, printed, _ = run([lodex, option] + flags + [modules])
            if mine != printed:
                problems.append("%s: %s of the flags %r, lodex printed %r" % (question, option, mine, printed))
    return problems


# What the options that print flags of some kinds print, from the flags of
# the document (lodex-inspect(1)).
KIND_OPTIONS = [
    ("--cflags-only-I", {"include-dir"}),
    ("--cflags-only-other", {"cflags-other"}),
    ("--libs-only-L", {"lib-dir"}),
    ("--libs-only-l", {"lib"}),
    ("--libs-only-other", {"libs-other"}),
]


def main():
    schema_path, lodex, inspect, questions_path = sys.argv[1:5]
    with open(schema_path, encoding="utf-8") as stream:
        schema = json.load(stream)
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(questions_path, encoding="utf-8", errors="surrogateescape") as stream:
        questions = [line.rstrip("\n") for line in stream if line.strip()]
    failures = []
    for path in sys.argv[5:]:
        with open(path, encoding="utf-8") as stream:
            try:
                jsonschema.validate(json.load(stream), schema)
            except jsonschema.ValidationError as error:
                failures.append("%s: %s" % (path, str(error).splitlines()[0]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for problems in pool.map(lambda question: check(question, schema, lodex, inspect), questions):
            failures.extend(problems)
    for failure in failures:
        print("FAIL:", failure)
    print("%d questions, %d documents given, %d failures" % (len(questions), len(sys.argv) - 5, len(failures)))
    sys.exit(1 if failures else 0)


main()
