// The bill of materials as CycloneDX 1.6 JSON: a component per package
// (its library files as components of type "file" inside it, with their
// SHA-256), the question as the metadata's component, and a dependencies
// entry for every component. CycloneDX has no kinds of dependency: the
// private ones are listed in dependsOn like the others, and named in the
// requiring component's property "lodex:requires-private".
#include <string>

#include "build_config.h"
#include "tools/inspect/json_writer.h"
#include "tools/inspect/sbom.h"

namespace lodex::inspect {

namespace {

// Ties the metadata's component to its entry under dependencies. Package references start with
// "pkg:generic/", so none can equal it.
constexpr char kQuestionRef[] = "lodex-question";

// Writes one name and value pair; the caller must have the properties array open.
void property(JsonWriter& json, std::string_view name, std::string_view value) {
  json.begin_object(true);
  json.key("name");
  json.string(name);
  json.key("value");
  json.string(value);
  json.end_object();
}

// Takes the index and not the package because the edges name their ends by index. It writes one
// element of the components array, which the caller opens and closes.
void write_component(JsonWriter& json, const Sbom& sbom, size_t index) {
  const SbomPackage& package = sbom.packages[index];
  json.begin_object();
  json.key("type");
  json.string("library");
  json.key("bom-ref");
  // The purl doubles as the component's reference. The dependencies entries and the files'
  // references repeat this string, so all of them must change together.
  json.string(package.purl);
  if (package.supplier) {
    json.key("supplier");
    json.begin_object(true);
    json.key("name");
    json.string(*package.supplier);
    json.end_object();
  }
  json.key("name");
  // The key is the name shown; the package's own Name follows as a property where it differs.
  json.string(package.key);
  if (package.version) {
    json.key("version");
    json.string(*package.version);
  }
  if (package.description) {
    json.key("description");
    json.string(*package.description);
  }
  json.key("scope");
  json.string("required");
  // A declared licence that is no SPDX expression is kept as its name.
  if (package.license) {
    json.key("licenses");
    json.begin_array();
    json.begin_object();
    // The two shapes nest differently. A valid expression stands directly in the array's object,
    // while any other text goes as the name into a license object one level deeper.
    if (package.license_valid) {
      json.key("expression");
      json.string(*package.license);
    } else {
      json.key("license");
      json.begin_object();
      json.key("name");
      json.string(*package.license);
    }
    // Written into whichever object is open: beside expression in the first shape, inside license
    // in the second. Only the second then has an inner object to close.
    json.key("acknowledgement");
    json.string("declared");
    if (!package.license_valid) json.end_object();
    json.end_object();
    json.end_array();
  }
  if (package.copyright) {
    json.key("copyright");
    json.string(*package.copyright);
  }
  json.key("purl");
  json.string(package.purl);
  // rfind with position 0 looks at the start alone, so it is a prefix test. A Source starting with
  // "git", "svn" or "hg", or containing ".git", is a repository; a tarball's URL on an ordinary
  // host is a distribution.
  const bool vcs = package.source && package.source_is_url &&
                   (package.source->rfind("git", 0) == 0 || package.source->find(".git") != std::string::npos ||
                    package.source->rfind("svn", 0) == 0 || package.source->rfind("hg", 0) == 0);
  const bool website = package.url && !package.url->empty();
  // The condition joins those of the two entries below, so that the array is not opened with
  // nothing to put in it. A third kind of reference would have to be added here too.
  if ((package.source && package.source_is_url) || website) {
    json.key("externalReferences");
    json.begin_array();
    if (package.source && package.source_is_url) {
      json.begin_object(true);
      json.key("type");
      json.string(vcs ? "vcs" : "distribution");
      json.key("url");
      json.string(*package.source);
      json.end_object();
    }
    if (website) {
      json.begin_object(true);
      json.key("type");
      json.string("website");
      json.key("url");
      json.string(*package.url);
      json.end_object();
    }
    json.end_array();
  }
  // Unlike the optional parts above, this array is written even when it stays empty.
  json.key("properties");
  json.begin_array();
  if (package.file) property(json, "lodex:package-file", *package.file);
  if (package.name && *package.name != package.key) property(json, "lodex:name", *package.name);
  if (package.license_file) property(json, "lodex:license-file", *package.license_file);
  // A Source that is no URL has no place among the external references, so its text is kept here.
  if (package.source && !package.source_is_url) property(json, "lodex:source", *package.source);
  // One property per private edge, holding the required package's key and not its purl. The whole
  // edge list is scanned for each package.
  for (const SbomEdge& edge : sbom.edges)
    if (edge.from == index && edge.is_private) property(json, "lodex:requires-private", sbom.packages[edge.to].key);
  json.end_array();
  if (!package.files.empty()) {
    json.key("components");
    json.begin_array();
    for (const SbomFile& file : package.files) {
      json.begin_object();
      json.key("type");
      json.string("file");
      json.key("bom-ref");
      // The package's purl in front keeps the references apart when two packages hold the same
      // library file.
      json.string(package.purl + "#" + file.path);
      json.key("name");
      json.string(file.path);
      json.key("hashes");
      json.begin_array();
      json.begin_object(true);
      json.key("alg");
      json.string("SHA-256");
      json.key("content");
      json.string(file.sha256);
      json.end_object();
      json.end_array();
      json.end_object();
    }
    json.end_array();
  }
  json.end_object();
}

}  // namespace

// The name enters the document only through serialNumber. For a reproducible bill write_sbom calls
// this twice, so the output must depend on nothing but the arguments and constants: a clock read
// here would make the bytes differ between runs.
std::string write_cyclonedx(const Sbom& sbom, std::string_view unique, int uuid_version) {
  std::string text;
  // The writer is given the address of text and appends to it through the callback, so text has to
  // be declared first and outlive it.
  JsonWriter json(append_to_string, &text);
  json.begin_object();
  json.key("$schema");
  json.string("http://cyclonedx.org/schema/bom-1.6.schema.json");
  json.key("bomFormat");
  json.string("CycloneDX");
  json.key("specVersion");
  json.string("1.6");
  json.key("serialNumber");
  json.string("urn:uuid:" + uuid_of(unique, uuid_version));
  json.key("version");
  // The revision of this document, not of the format, which is specVersion.
  json.number(1);

  json.key("metadata");
  json.begin_object();
  json.key("timestamp");
  json.string(iso_seconds(sbom.created));
  json.key("tools");
  json.begin_object();
  json.key("components");
  json.begin_array();
  json.begin_object();
  json.key("type");
  json.string("application");
  json.key("name");
  json.string("lodex-inspect");
  json.key("version");
  json.string(LODEX_VERSION);
  json.end_object();
  json.end_array();
  json.end_object();
  json.key("component");
  json.begin_object();
  json.key("type");
  json.string("application");
  json.key("bom-ref");
  json.string(kQuestionRef);
  json.key("name");
  json.string(sbom.question.modules);
  json.key("description");
  // The std::string in front makes each + a string concatenation; two literals could not be added.
  json.string(std::string("what lodex --cflags --libs ") + (sbom.question.static_libs ? "--static " : "") +
              "answers for these modules");
  json.end_object();
  json.end_object();

  json.key("components");
  json.begin_array();
  for (size_t i = 0; i < sbom.packages.size(); ++i) write_component(json, sbom, i);
  json.end_array();

  json.key("dependencies");
  json.begin_array();
  json.begin_object();
  json.key("ref");
  json.string(kQuestionRef);
  json.key("dependsOn");
  json.begin_array();
  // The question depends directly on the packages it asked for. The others are reached through the
  // entries that follow.
  for (const SbomPackage& package : sbom.packages)
    if (package.requested) json.string(package.purl);
  json.end_array();
  json.end_object();
  // A package that requires nothing still gets its entry, with an empty dependsOn, which says that
  // it has no dependencies and not that they are unknown.
  for (size_t i = 0; i < sbom.packages.size(); ++i) {
    json.begin_object();
    json.key("ref");
    json.string(sbom.packages[i].purl);
    json.key("dependsOn");
    json.begin_array();
    // sbom_of keeps one edge per pair of packages, so a package required both publicly and
    // privately is listed once.
    for (const SbomEdge& edge : sbom.edges)
      if (edge.from == i) json.string(sbom.packages[edge.to].purl);
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.finish();
  return text;
}

}  // namespace lodex::inspect
