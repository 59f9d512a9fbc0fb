"""Checks lodex-inspect sbom against lodex-inspect json and lodex, question by question.

  sbom_check.py SCHEMA-DIR LODEX LODEX-INSPECT QUESTIONS-FILE

Each line of QUESTIONS-FILE is a question: "[--static ]MODULES". For each
question and each format (cyclonedx-1.6, spdx-2.3, spdx-3.0), the document
must validate against the format's official schema (tests/schemas/), and:
  - refer only to elements it holds (CycloneDX dependencies and dependsOn,
    SPDX 2.3 relationships, SPDX 3 relationships, rootElement and element);
  - SPDX 2.3: have a documentNamespace (its schema does not require one);
  - have one package element per package of the closure lodex-inspect json
    gives, in its order, each with the version `lodex --modversion` prints;
  - have one dependency relationship per pair of packages one requires the
    other, public or private as the json's requirements say;
  - be the same bytes when made again with the same SOURCE_DATE_EPOCH.
A failed question must give lodex's status and messages and no document.
The environment (LODEX_PATH, ...) is passed on. Prints one line per failure
and a summary; exits 1 on any failure.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

import jsonschema
from jsonschema import ValidationError

FORMATS = ("cyclonedx-1.6", "spdx-2.3", "spdx-3.0")
# The SPDX 3 individuals a relationship may name without an element.
SPDX3_INDIVIDUALS = {"expandedlicensing_NoAssertionLicense", "expandedlicensing_NoneLicense"}


def run(argv, env=None):
    done = subprocess.run(argv, capture_output=True, env=env)
    return done.returncode, done.stdout, done.stderr


def any_of_objects_first(validator, any_of, instance, schema):
    """anyOf as the standard has it, but a branch of "type": "object" is not
    followed for an instance that is no object: it cannot hold."""
    errors = []
    for index, subschema in enumerate(any_of):
        if isinstance(subschema, dict) and subschema.get("type") == "object" and not validator.is_type(instance, "object"):
            errors.append(ValidationError("%r is not of type 'object'" % (instance,)))
            continue
        found = list(validator.descend(instance, subschema, schema_path=index))
        if not found:
            return
        errors.extend(found)
    yield ValidationError("%r is not valid under any of the given schemas" % (instance,), context=errors)


class Spdx3Validator:
    """The SPDX 3.0.1 schema, applied node by node: the document without its
    @graph against the whole schema, and each node of @graph against the
    class its "type" names (with unevaluatedProperties false, as @graph's
    items have it). Every class of the schema fixes "type" to its own name,
    so a node is valid under the schema's AnyClass exactly when it is valid
    under its own class; following only that class (and no object branch
    for a text) takes a tenth of a second where the whole takes seconds."""

    URI = "urn:lodex-test:spdx-3.0.1"

    def __init__(self, schema):
        self.schema = schema
        self.cls = jsonschema.validators.extend(jsonschema.Draft202012Validator, {"anyOf": any_of_objects_first})
        self.resolver = jsonschema.RefResolver(base_uri=self.URI, referrer=schema, store={self.URI: schema})

    def iter_errors(self, document):
        if not isinstance(document, dict) or not isinstance(document.get("@graph"), list):
            yield from self.cls(self.schema).iter_errors(document)
            return
        top = dict(document, **{"@graph": []})
        yield from self.cls(self.schema).iter_errors(top)
        for node in document["@graph"]:
            kind = node.get("type") if isinstance(node, dict) else None
            if not isinstance(kind, str) or kind not in self.schema["$defs"]:
                yield ValidationError("a node of @graph without a known type: %r" % (node,))
                continue
            subschema = {"$ref": self.URI + "#/$defs/" + kind, "unevaluatedProperties": False}
            yield from self.cls(subschema, resolver=self.resolver).iter_errors(node)


def validators(schema_dir):
    def load(name):
        with open(os.path.join(schema_dir, name), encoding="utf-8") as stream:
            return json.load(stream)

    cyclonedx = load("bom-1.6.schema.json")
    store = {load(name)["$id"]: load(name) for name in ("spdx.schema.json", "jsf-0.82.schema.json")}
    try:
        from referencing import Registry, Resource
        from referencing.jsonschema import DRAFT7

        registry = Registry().with_resources(
            [(uri, Resource.from_contents(contents, default_specification=DRAFT7)) for uri, contents in store.items()])
        cyclonedx_validator = jsonschema.Draft7Validator(cyclonedx, registry=registry)
    except ImportError:
        resolver = jsonschema.RefResolver.from_schema(cyclonedx, store=store)
        cyclonedx_validator = jsonschema.Draft7Validator(cyclonedx, resolver=resolver)
    spdx2 = load("spdx-2.3.schema.json")
    spdx3 = load("spdx-3.0.1.schema.json")
    return {
        "cyclonedx-1.6": cyclonedx_validator,
        "spdx-2.3": jsonschema.validators.validator_for(spdx2)(spdx2),
        "spdx-3.0": Spdx3Validator(spdx3),
    }


def closure(document):
    """The keys in order, and {(from, to): private} of the json answer."""
    keys = [package["key"] for package in document["packages"]]
    edges = {}
    for requirement in document["requires"]:
        if requirement["from"] is None or requirement["to"] not in keys:
            continue
        pair = (requirement["from"], requirement["to"])
        edges[pair] = edges.get(pair, True) and requirement["private"]
    return keys, edges


def facts_cyclonedx(document):
    """Names and versions in order, edges (by name), dangling references."""
    refs = {"lodex-question"}
    name_of = {}
    packages = []
    private = {}
    for component in document.get("components", []):
        refs.add(component["bom-ref"])
        name_of[component["bom-ref"]] = component["name"]
        packages.append((component["name"], component.get("version")))
        for inner in component.get("components", []):
            refs.add(inner["bom-ref"])
            if not any(h["alg"] == "SHA-256" and len(h["content"]) == 64 for h in inner.get("hashes", [])):
                yield_problem = "file %s has no SHA-256" % inner["name"]
                return packages, {}, [yield_problem]
        for prop in component.get("properties", []):
            if prop["name"] == "lodex:requires-private":
                private[(component["name"], prop["value"])] = True
    dangling = []
    edges = {}
    for dependency in document.get("dependencies", []):
        for ref in [dependency["ref"]] + dependency.get("dependsOn", []):
            if ref not in refs:
                dangling.append(ref)
        if dependency["ref"] == "lodex-question":
            continue
        for ref in dependency.get("dependsOn", []):
            pair = (name_of.get(dependency["ref"]), name_of.get(ref))
            edges[pair] = private.get(pair, False)
    return packages, edges, dangling


def facts_spdx2(document):
    ids = {"SPDXRef-DOCUMENT"}
    name_of = {}
    packages = []
    for package in document.get("packages", []):
        ids.add(package["SPDXID"])
        name_of[package["SPDXID"]] = package["name"]
        packages.append((package["name"], package.get("versionInfo")))
    for file in document.get("files", []):
        ids.add(file["SPDXID"])
    dangling = []
    edges = {}
    for relationship in document.get("relationships", []):
        for end in (relationship["spdxElementId"], relationship["relatedSpdxElement"]):
            if end not in ids:
                dangling.append(end)
        if relationship["relationshipType"] == "DEPENDS_ON":
            pair = (name_of.get(relationship["spdxElementId"]), name_of.get(relationship["relatedSpdxElement"]))
            if pair in edges:
                dangling.append("a second relationship %s -> %s" % pair)
            edges[pair] = relationship.get("comment") == "Requires.private"
    if not document.get("documentNamespace"):
        dangling.append("(no documentNamespace)")
    return packages, edges, dangling


def facts_spdx3(document):
    graph = document["@graph"]
    ids = {node["spdxId"] for node in graph if "spdxId" in node}
    blank = {node["@id"] for node in graph if "@id" in node}
    name_of = {}
    packages = []
    edges = {}
    dangling = []
    for node in graph:
        if node["type"] != "CreationInfo" and node.get("creationInfo") not in blank:
            dangling.append("creation info of %s" % node.get("spdxId", node.get("@id")))
        if node["type"] == "software_Package":
            name_of[node["spdxId"]] = node["name"]
            packages.append((node["name"], node.get("software_packageVersion")))
        if node["type"] == "SpdxDocument":
            for ref in node.get("rootElement", []) + node.get("element", []):
                if ref not in ids:
                    dangling.append(ref)
            listed = set(node.get("element", []))
            for other in ids - listed - {node["spdxId"]}:
                dangling.append("%s is not among the document's elements" % other)
    for node in graph:
        if node["type"] != "Relationship":
            continue
        for end in [node["from"]] + node["to"]:
            if end not in ids and end not in SPDX3_INDIVIDUALS:
                dangling.append(end)
        if node["relationshipType"] == "dependsOn":
            for to in node["to"]:
                pair = (name_of.get(node["from"]), name_of.get(to))
                if pair in edges:
                    dangling.append("a second relationship %s -> %s" % pair)
                edges[pair] = node.get("comment") == "Requires.private"
    return packages, edges, dangling


FACTS = {"cyclonedx-1.6": facts_cyclonedx, "spdx-2.3": facts_spdx2, "spdx-3.0": facts_spdx3}


CHECKERS = {}


def check(question, schema_dir, lodex, inspect, twice):
    if not CHECKERS:
        CHECKERS.update(validators(schema_dir))
    checkers = CHECKERS
    words = question.split(" ", 1)
    static = words[0] == "--static"
    modules = words[1] if static else question
    flags = ["--static"] if static else []
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    json_status, json_text, _ = run([inspect, "json"] + flags + [modules])
    expected_status, _, expected_err = run([lodex, "--cflags", "--libs"] + flags + [modules])
    problems = []
    versions = None
    for fmt in FORMATS:
        argv = [inspect, "sbom", "--format=" + fmt] + flags + [modules]
        status, text, err = run(argv, env)
        label = "%s (%s)" % (question, fmt)
        if status != expected_status:
            problems.append("%s: status %d, lodex %d" % (label, status, expected_status))
            continue
        if expected_status != 0:
            if text or err != expected_err:
                problems.append("%s: a failed question printed %r, messages %r (lodex %r)" %
                                (label, text[:80], err, expected_err))
            continue
        if twice and run(argv, env)[1] != text:
            problems.append("%s: not the same bytes again with the same SOURCE_DATE_EPOCH" % label)
        try:
            document = json.loads(text.decode("utf-8", "surrogateescape"))
        except ValueError as error:
            problems.append("%s: no JSON: %s" % (label, error))
            continue
        error = jsonschema.exceptions.best_match(checkers[fmt].iter_errors(document))
        if error is not None:
            problems.append("%s: invalid: %s at %s" % (label, error.message[:200], list(error.absolute_path)))
            continue
        packages, edges, dangling = FACTS[fmt](document)
        for ref in dangling:
            problems.append("%s: refers to no element: %s" % (label, ref))
        if json_status != 0:
            problems.append("%s: lodex-inspect json failed" % label)
            continue
        keys, json_edges = closure(json.loads(json_text.decode("utf-8", "surrogateescape")))
        if versions is None:
            _, out, _ = run([lodex, "--modversion"] + keys)
            versions = out.decode("utf-8", "surrogateescape").split("\n")[:len(keys)]
        if [name for name, _ in packages] != keys:
            problems.append("%s: packages %s, json's closure %s" % (label, [n for n, _ in packages], keys))
        if edges != json_edges:
            problems.append("%s: edges %s, json's %s" % (label, sorted(edges.items()), sorted(json_edges.items())))
        if [version for _, version in packages] != versions:
            problems.append("%s: versions %s, lodex --modversion %s" % (label, [v for _, v in packages], versions))
    return problems


def main():
    schema_dir, lodex, inspect, questions_path = sys.argv[1:5]
    # Every how many questions the document is made twice.
    every = int(os.environ.get("SBOM_CHECK_TWICE_EVERY", "1"))
    with open(questions_path, encoding="utf-8", errors="surrogateescape") as stream:
        questions = [line.rstrip("\n") for line in stream if line.strip()]
    failures = []
    # Validation is work for Python itself: one process per processor.
    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        jobs = [pool.submit(check, q, schema_dir, lodex, inspect, i % every == 0) for i, q in enumerate(questions)]
        for job in jobs:
            failures.extend(job.result())
    for failure in failures:
        print("FAIL:", failure)
    print("%d questions, %d formats, %d failures" % (len(questions), len(FORMATS), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
