"""Checks lodex-inspect graph against lodex-inspect json, question by question.

  graph_check.py GRAPH-SCHEMA LODEX-INSPECT QUESTIONS-FILE [DOT-QUESTIONS-FILE]

Each line of a questions file is "[--static ]MODULES". For each question of
QUESTIONS-FILE the graph document (--format=json) must validate against the
schema, give the answer's status, and for an answer that succeeds have the
answer model's packages as its nodes (asked exactly where requested) and one
edge per pair of packages the model's requirements join (requires exactly
where a public requirement joins them). A failed answer's graph must show
what failed. For each question of DOT-QUESTIONS-FILE, the DOT text must be
drawn by Graphviz's dot (-Tsvg) without an error and, read back by dot,
have the same nodes and edges. The environment is passed on. Prints one line
per failure and a summary; exits 1 on any failure.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

import jsonschema


def run(argv, stdin=None):
    done = subprocess.run(argv, capture_output=True, input=stdin)
    return done.returncode, done.stdout, done.stderr


def decoded(text):
    return json.loads(text.decode("utf-8", "surrogateescape"))


def split(question):
    words = question.split(" ", 1)
    static = words[0] == "--static"
    return (["--static"] if static else []), (words[1] if static else question)


def model_graph(answer):
    nodes = {package["key"]: package["requested"] for package in answer["packages"]}
    edges = {}
    for requirement in answer["requires"]:
        if requirement["from"] is None:
            continue
        pair = (requirement["from"], requirement["to"])
        edges[pair] = edges.get(pair, False) or not requirement["private"]
    return nodes, edges


def check(question, schema, inspect):
    flags, modules = split(question)
    status, text, _ = run([inspect, "graph", "--format=json"] + flags + [modules])
    try:
        graph = decoded(text)
        jsonschema.validate(graph, schema)
    except (ValueError, jsonschema.ValidationError) as error:
        return ["%s: not a valid graph: %s" % (question, str(error).splitlines()[0])]
    answer_status, answer_text, _ = run([inspect, "json"] + flags + [modules])
    answer = decoded(answer_text)
    problems = []
    if status != answer_status or graph["status"] != answer_status:
        problems.append("%s: status %d (document %d), the answer's %d" % (question, status, graph["status"], answer_status))
    nodes = {node["key"]: node["asked"] for node in graph["nodes"]}
    if len(nodes) != len(graph["nodes"]):
        problems.append("%s: a node twice" % question)
    pairs = [(edge["from"], edge["to"], edge["kind"] == "conflicts") for edge in graph["edges"]]
    if len(set(pairs)) != len(pairs):
        problems.append("%s: an edge twice" % question)
    if any(edge["from"] not in nodes or edge["to"] not in nodes for edge in graph["edges"]):
        problems.append("%s: an edge to no node" % question)
    if answer_status == 0:
        expected_nodes, expected_edges = model_graph(answer)
        edges = {(edge["from"], edge["to"]): edge["kind"] == "requires" for edge in graph["edges"]}
        if nodes != expected_nodes:
            problems.append("%s: nodes %r, the answer's %r" % (question, nodes, expected_nodes))
        if edges != expected_edges:
            problems.append("%s: edges differ from the answer's requirements" % question)
        if any(node["state"] != "found" for node in graph["nodes"]) or any(e["failed"] for e in graph["edges"]):
            problems.append("%s: a failure in the graph of an answer that succeeds" % question)
    elif graph["nodes"] and not (any(node["state"] != "found" for node in graph["nodes"]) or
                                 any(edge["failed"] for edge in graph["edges"])):
        problems.append("%s: the graph of a failed answer shows no failure" % question)
    return problems


def dot_id(key):
    # dot reads a backslash in a quoted name as itself: the name keeps both
    return key.replace("\\", "\\\\")


def check_dot(question, inspect):
    flags, modules = split(question)
    _, dot_text, _ = run([inspect, "graph"] + flags + [modules])
    _, graph_text, _ = run([inspect, "graph", "--format=json"] + flags + [modules])
    graph = decoded(graph_text)
    # Drawn as SVG, and read back as JSON, by one run of dot.
    status, drawn, err = run(["dot", "-Tsvg", "-o", os.devnull, "-Tjson"], dot_text)
    # (Warnings of fonts a minimal system lacks are no fault of the text.)
    if status != 0 or b"syntax" in err or b"Error" in err:
        return ["%s: dot -Tsvg: status %d, %r" % (question, status, err[:300])]
    drawn = decoded(drawn)
    names = [node["name"] for node in drawn.get("objects", [])]
    edges = sorted((names[edge["tail"]], names[edge["head"]]) for edge in drawn.get("edges", []))
    expected_names = [dot_id(node["key"]) for node in graph["nodes"]]
    expected_edges = sorted((dot_id(edge["from"]), dot_id(edge["to"])) for edge in graph["edges"])
    problems = []
    if sorted(names) != sorted(expected_names):
        problems.append("%s: DOT nodes %r, the graph's %r" % (question, names, expected_names))
    if edges != expected_edges:
        problems.append("%s: DOT edges differ from the graph's" % question)
    return problems


def lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as stream:
        return [line.rstrip("\n") for line in stream if line.strip()]


def main():
    schema_path, inspect, questions_path = sys.argv[1:4]
    dot_questions = lines(sys.argv[4]) if len(sys.argv) > 4 else []
    with open(schema_path, encoding="utf-8") as stream:
        schema = json.load(stream)
    jsonschema.Draft202012Validator.check_schema(schema)
    questions = lines(questions_path)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for problems in pool.map(lambda question: check(question, schema, inspect), questions):
            failures.extend(problems)
        for problems in pool.map(lambda question: check_dot(question, inspect), dot_questions):
            failures.extend(problems)
    for failure in failures:
        print("FAIL:", failure)
    print("%d graphs, %d drawn by dot, %d failures" % (len(questions), len(dot_questions), len(failures)))
    sys.exit(1 if failures else 0)


main()
