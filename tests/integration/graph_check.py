"""Checks lodex-inspect graph against lodex-inspect json, question by question.

  graph_check.py GRAPH-SCHEMA LODEX-INSPECT QUESTIONS-FILE [DOT-QUESTIONS-FILE]

Each line of a questions file is "[OPTIONS ]MODULES", the options words
that start with "--" (--static, --depth=N, --reduce, --labels=...). For a
question with --depth or --reduce the graph must be that part of the whole
graph: the packages within the depth, with the count of requirements left
out, and the reduction keeping what each package reaches (by public edges
and by all) with no edge a longer path implies. For each question of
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
    words = question.split(" ")
    flags = []
    while len(words) > 1 and words[0].startswith("--"):
        flags.append(words.pop(0))
    return flags, " ".join(words)


def view_of(flags):
    depth = next((int(flag.split("=", 1)[1]) for flag in flags if flag.startswith("--depth=")), None)
    return depth, "--reduce" in flags


def reach(nodes, edges, uses):
    """For each node, the nodes a path of one edge or more that uses picks reaches."""
    after = {node: [] for node in nodes}
    for edge in edges:
        if uses(edge):
            after[edge["from"]].append(edge["to"])
    reached = {}
    for node in nodes:
        seen, stack = set(), list(after[node])
        while stack:
            at = stack.pop()
            if at not in seen:
                seen.add(at)
                stack.extend(after[at])
        reached[node] = seen
    return reached


def is_public(edge):
    return edge["kind"] == "requires"


def is_requirement(edge):
    return edge["kind"] != "conflicts"


def view_problems(question, whole, graph, depth, reduced):
    """What makes graph other than the part of whole that depth and reduced say."""
    problems = []
    if graph.get("view") != {"depth": depth, "reduced": reduced}:
        problems.append("%s: view %r" % (question, graph.get("view")))
    keys = [node["key"] for node in whole["nodes"]]
    kept = set(keys)
    hidden = {}
    if depth is not None:
        steps = {node["key"]: 0 for node in whole["nodes"] if node["asked"]}
        frontier = list(steps)
        while frontier:
            following = []
            for edge in whole["edges"]:
                if is_requirement(edge) and edge["from"] in frontier and edge["to"] not in steps \
                        and steps[edge["from"]] < depth:
                    steps[edge["to"]] = steps[edge["from"]] + 1
                    following.append(edge["to"])
            frontier = following
        kept = set(steps)
        hidden = {key: sum(1 for edge in whole["edges"] if is_requirement(edge) and edge["from"] == key and
                           edge["to"] not in kept) for key in kept}
    expected_nodes = [key for key in keys if key in kept]
    if [node["key"] for node in graph["nodes"]] != expected_nodes:
        problems.append("%s: nodes %r, expected %r" % (question, [n["key"] for n in graph["nodes"]], expected_nodes))
        return problems
    if depth is not None and any(node.get("hidden") != hidden[node["key"]] for node in graph["nodes"]):
        problems.append("%s: the counts of requirements left out" % question)
    part = [edge for edge in whole["edges"] if edge["from"] in kept and edge["to"] in kept]
    if not reduced:
        if graph["edges"] != part:
            problems.append("%s: the edges within the depth" % question)
        return problems
    if any(edge not in part for edge in graph["edges"]):
        problems.append("%s: an edge not in the graph" % question)
    for uses in (is_public, is_requirement):
        if reach(expected_nodes, graph["edges"], uses) != reach(expected_nodes, part, uses):
            problems.append("%s: the reduction changed what a package reaches" % question)
    if any(edge not in graph["edges"] for edge in part if edge["failed"] or edge["kind"] == "conflicts"):
        problems.append("%s: the reduction left out a failed edge or a conflict" % question)
    # No edge left is one a longer path implies, through a package of no
    # cycle of either end (the edges of and into a cycle stay).
    for uses, kind in ((is_public, "requires"), (is_requirement, "requires-private")):
        reached = reach(expected_nodes, graph["edges"], uses)
        def together(a, b):
            return a == b or (b in reached[a] and a in reached[b])
        for edge in graph["edges"]:
            if edge["kind"] != kind or edge["failed"] or together(edge["from"], edge["to"]):
                continue
            if any(edge["to"] in reached[other["to"]] for other in graph["edges"]
                   if uses(other) and other["from"] == edge["from"] and
                   not together(other["to"], edge["to"]) and not together(other["to"], edge["from"])):
                problems.append("%s: %s -> %s is implied" % (question, edge["from"], edge["to"]))
    return problems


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
    flags = [flag for flag in flags if not flag.startswith("--labels")]
    status, text, _ = run([inspect, "graph", "--format=json"] + flags + [modules])
    try:
        graph = decoded(text)
        jsonschema.validate(graph, schema)
    except (ValueError, jsonschema.ValidationError) as error:
        return ["%s: not a valid graph: %s" % (question, str(error).splitlines()[0])]
    static = [flag for flag in flags if flag == "--static"]
    answer_status, answer_text, _ = run([inspect, "json"] + static + [modules])
    answer = decoded(answer_text)
    problems = []
    if status != answer_status or graph["status"] != answer_status:
        problems.append("%s: status %d (document %d), the answer's %d" % (question, status, graph["status"], answer_status))
    depth, reduced = view_of(flags)
    if depth is not None or reduced:
        whole = decoded(run([inspect, "graph", "--format=json"] + static + [modules])[1])
        return problems + view_problems(question, whole, graph, depth, reduced)
    if "view" in graph or any("hidden" in node for node in graph["nodes"]):
        problems.append("%s: a view of the whole graph" % question)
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
    json_flags = [flag for flag in flags if not flag.startswith("--labels")]
    _, graph_text, _ = run([inspect, "graph", "--format=json"] + json_flags + [modules])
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
