"""Checks lodex-inspect json against lodex, question by question.

  inspect_check.py SCHEMA LODEX LODEX-INSPECT QUESTIONS-FILE [DOCUMENT...]

Each line of QUESTIONS-FILE is a question: "[--static ]MODULES". For each,
the document lodex-inspect prints must validate against the schema, give
lodex's exit status and messages for `lodex --cflags --libs [--static]
MODULES`, its flags' texts joined by blanks must be lodex's output byte for
byte, and each package's version must be what `lodex --modversion` prints
for its key. The DOCUMENTs given after the file are validated too. The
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
    return problems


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
