// The bill of materials as SPDX 3.0.1 JSON-LD: one creation info for every
// element; the tool; a software_Package per package of the closure, its
// supplier an Organization or Person; its declared licence a
// simplelicensing_LicenseExpression reached by hasDeclaredLicense (or
// NoAssertionLicense); a software_File with its SHA-256 per library file the
// answer links, which its package contains; and a dependsOn Relationship per
// requirement edge, a private one with the comment "Requires.private"
// (SPDX 3's lifecycle scopes are about when a dependency is used, and a
// private requirement is used at run time too).
#include <map>
#include <string>

#include "build_config.h"
#include "tools/inspect/json_writer.h"
#include "tools/inspect/sbom.h"
#include "tools/inspect/sha256.h"

namespace lodex::inspect {

namespace {

// A JSON-LD blank node identifier. write_creation_info() gives it to the creation info as its @id
// and begin_element() refers to it from each element, so both have to use this same constant.
constexpr char kCreationInfo[] = "_:creationinfo";

// Works in two phases: collect() names the agents, licence expressions and relationships, then the
// write_ methods emit the graph from those tables and from sbom_. The first phase is needed
// because the document element lists the identifiers of elements that are written after it. An
// object serves for one write(), as text_ and relationships_ only grow.
class Spdx3Writer {
 public:
  // text_ is declared before json_, so it already exists when json_ is given its address.
  Spdx3Writer(const Sbom& sbom, std::string base) : sbom_(sbom), base_(std::move(base)), json_(append_to_string, &text_) {}

  std::string write() {
    // Has to run before anything is written: write_document() lists what it gathers, and
    // write_package() looks up the suppliers' identifiers in agents_.
    collect();
    json_.begin_object();
    json_.key("@context");
    json_.string("https://spdx.org/rdf/3.0.1/spdx-context.jsonld");
    json_.key("@graph");
    json_.begin_array();
    write_creation_info();
    write_document();
    // From here on the elements follow the order in which write_document() listed them. An element
    // added to the graph needs a line in both places.
    for (const auto& [text, id] : agents_) write_agent(text, id);
    for (size_t i = 0; i < sbom_.packages.size(); ++i) write_package(i);
    for (const auto& [expression, id] : expressions_) {
      begin_element("simplelicensing_LicenseExpression", id);
      json_.key("simplelicensing_licenseExpression");
      json_.string(expression);
      json_.end_object();
    }
    for (const Relationship& relationship : relationships_) write_relationship(relationship);
    json_.end_array();
    json_.end_object();
    json_.finish();
    return text_;
  }

 private:
  // A relationship held back until the graph is written. It is an aggregate, and collect() fills
  // it by position, so the order of the fields matters. comment is a bare pointer that owns
  // nothing: it is null or a string literal.
  struct Relationship {
    std::string id, from, type;
    std::vector<std::string> to;
    const char* comment = nullptr;
  };

  std::string iri(const std::string& local) const { return base_ + "#" + local; }
  std::string package_id(size_t i) const { return iri("SPDXRef-Package-" + sbom_.packages[i].id); }
  // The identifier depends only on the package's id and the path. The contains relationship, the
  // document's element list and the file element each compute it for themselves and still agree.
  std::string file_id(const SbomPackage& package, const SbomFile& file) const {
    return iri("SPDXRef-File-" + package.id + "-" + sha256_hex(file.path).substr(0, 12));
  }

  // Every element but the packages and files, named before any is written.
  void collect() {
    for (size_t i = 0; i < sbom_.packages.size(); ++i) {
      const SbomPackage& package = sbom_.packages[i];
      // emplace() keeps an entry that is already there, so packages with the same supplier text
      // share one agent. The text is compared as written: "Example Team" and "Organization:
      // Example Team" make two agents.
      if (package.supplier && !package.supplier->empty())
        agents_.emplace(*package.supplier, iri("SPDXRef-Agent-" + sha256_hex(*package.supplier).substr(0, 12)));
      std::string license = "expandedlicensing_NoAssertionLicense";
      if (package.license_valid && *package.license != "NOASSERTION") {
        if (*package.license == "NONE") {
          license = "expandedlicensing_NoneLicense";
        } else {
          // Whether the expression is new or known, it points to the entry in the map, so packages
          // with the same expression refer to one element.
          auto [it, added] =
              expressions_.emplace(*package.license, iri("SPDXRef-License-" + sha256_hex(*package.license).substr(0, 12)));
          license = it->second;
        }
      }
      relationships_.push_back({iri("SPDXRef-Relationship-license-" + package.id), package_id(i),
                                "hasDeclaredLicense", {license}, nullptr});
      // A package without files gets no contains relationship, rather than one whose target list
      // is empty.
      if (!package.files.empty()) {
        Relationship contains{iri("SPDXRef-Relationship-contains-" + package.id), package_id(i), "contains", {}, nullptr};
        for (const SbomFile& file : package.files) contains.to.push_back(file_id(package, file));
        relationships_.push_back(std::move(contains));
      }
    }
    // The identifier is made from the two package ids alone, so identifiers stay distinct only if
    // a pair of packages occurs once in the edges. from and to index sbom_.packages unchecked.
    for (const SbomEdge& edge : sbom_.edges)
      relationships_.push_back({iri("SPDXRef-Relationship-" + sbom_.packages[edge.from].id + "-dependsOn-" +
                                    sbom_.packages[edge.to].id),
                                package_id(edge.from), "dependsOn", {package_id(edge.to)},
                                edge.is_private ? "Requires.private" : nullptr});
  }

  // Opens an element and leaves it open: the caller adds its own keys and then has to call
  // end_object().
  void begin_element(const char* type, const std::string& id) {
    json_.begin_object();
    json_.key("type");
    json_.string(type);
    json_.key("spdxId");
    json_.string(id);
    json_.key("creationInfo");
    json_.string(kCreationInfo);
  }

  void write_creation_info() {
    json_.begin_object();
    json_.key("type");
    json_.string("CreationInfo");
    json_.key("@id");
    json_.string(kCreationInfo);
    json_.key("specVersion");
    json_.string("3.0.1");
    json_.key("created");
    json_.string(iso_seconds(sbom_.created));
    json_.key("createdBy");
    json_.strings({iri("SPDXRef-Agent-lodex-inspect")});
    json_.key("createdUsing");
    json_.strings({iri("SPDXRef-Tool-lodex-inspect")});
    json_.end_object();
    begin_element("SoftwareAgent", iri("SPDXRef-Agent-lodex-inspect"));
    json_.key("name");
    json_.string("lodex-inspect");
    json_.end_object();
    begin_element("Tool", iri("SPDXRef-Tool-lodex-inspect"));
    json_.key("name");
    json_.string("lodex-inspect " LODEX_VERSION);
    json_.end_object();
  }

  // Names the requested packages as roots and lists every other element by identifier. The
  // creation info is not listed, being no element.
  void write_document() {
    begin_element("SpdxDocument", iri("SPDXRef-DOCUMENT"));
    json_.key("name");
    json_.string("lodex-inspect sbom " + sbom_.question.modules);
    json_.key("dataLicense");
    json_.string("https://spdx.org/licenses/CC0-1.0");
    json_.key("profileConformance");
    json_.strings({"core", "software", "simpleLicensing"});
    json_.key("rootElement");
    json_.begin_array();
    for (size_t i = 0; i < sbom_.packages.size(); ++i)
      if (sbom_.packages[i].requested) json_.string(package_id(i));
    json_.end_array();
    json_.key("element");
    json_.begin_array();
    json_.string(iri("SPDXRef-Agent-lodex-inspect"));
    json_.string(iri("SPDXRef-Tool-lodex-inspect"));
    for (const auto& agent : agents_) json_.string(agent.second);
    for (size_t i = 0; i < sbom_.packages.size(); ++i) {
      json_.string(package_id(i));
      for (const SbomFile& file : sbom_.packages[i].files) json_.string(file_id(sbom_.packages[i], file));
    }
    for (const auto& expression : expressions_) json_.string(expression.second);
    for (const Relationship& relationship : relationships_) json_.string(relationship.id);
    json_.end_array();
    json_.end_object();
  }

  void write_agent(const std::string& text, const std::string& id) {
    const bool person = text.rfind("Person:", 0) == 0;
    const bool organization = text.rfind("Organization:", 0) == 0;
    // 7 and 13 are the lengths of the two prefixes. "Organization: Example Team" is cut to "
    // Example Team", and the next line removes the leading space.
    std::string name = person ? text.substr(7) : organization ? text.substr(13) : text;
    // If nothing but spaces is left, find_first_not_of() gives npos and erase() empties the name
    // instead of failing.
    name.erase(0, name.find_first_not_of(' '));
    begin_element(person ? "Person" : "Organization", id);
    json_.key("name");
    json_.string(name);
    json_.end_object();
  }

  void write_package(size_t i) {
    const SbomPackage& package = sbom_.packages[i];
    begin_element("software_Package", package_id(i));
    json_.key("name");
    json_.string(package.key);
    if (package.version) {
      json_.key("software_packageVersion");
      json_.string(*package.version);
    }
    if (package.description) {
      json_.key("description");
      json_.string(*package.description);
    }
    std::string comment;
    if (package.name && *package.name != package.key) comment += "Name: " + *package.name + "\n";
    if (package.file) comment += "Package file: " + *package.file + "\n";
    if (package.license && !package.license_valid)
      comment += "The License line is no SPDX licence expression: " + *package.license + "\n";
    if (package.license_file) comment += "The licence text: " + *package.license_file + "\n";
    if (package.source && !package.source_is_url) comment += "Source: " + *package.source + "\n";
    if (!comment.empty()) {
      comment.pop_back();
      json_.key("comment");
      json_.string(comment);
    }
    if (package.supplier && !package.supplier->empty()) {
      json_.key("suppliedBy");
      // at() throws if the key is missing, so the condition around it has to stay the same as the
      // one under which collect() adds the agent.
      json_.string(agents_.at(*package.supplier));
    }
    json_.key("software_primaryPurpose");
    json_.string("library");
    if (package.copyright) {
      json_.key("software_copyrightText");
      json_.string(*package.copyright);
    }
    if (const std::optional<std::string> location = package.download_location()) {
      json_.key("software_downloadLocation");
      json_.string(*location);
    }
    if (package.url && !package.url->empty()) {
      json_.key("software_homePage");
      json_.string(*package.url);
    }
    json_.key("software_packageUrl");
    json_.string(package.purl);
    json_.end_object();
    // The package's object is closed by now. What ties a file to it is the contains relationship
    // from collect(), not the nesting of this loop.
    for (const SbomFile& file : package.files) {
      begin_element("software_File", file_id(package, file));
      json_.key("name");
      json_.string(file.path);
      json_.key("verifiedUsing");
      json_.begin_array();
      json_.begin_object(true);
      json_.key("type");
      json_.string("Hash");
      json_.key("algorithm");
      json_.string("sha256");
      json_.key("hashValue");
      json_.string(file.sha256);
      json_.end_object();
      json_.end_array();
      json_.key("software_primaryPurpose");
      json_.string("library");
      json_.end_object();
    }
  }

  void write_relationship(const Relationship& relationship) {
    begin_element("Relationship", relationship.id);
    json_.key("from");
    json_.string(relationship.from);
    json_.key("relationshipType");
    json_.string(relationship.type);
    json_.key("to");
    // The targets are an array even when there is only one, as for a licence or a dependency.
    json_.begin_array(true);
    for (const std::string& to : relationship.to) json_.string(to);
    json_.end_array();
    if (relationship.comment) {
      json_.key("comment");
      json_.string(relationship.comment);
    }
    json_.end_object();
  }

  // Only a reference is kept, so the bill has to outlive the writer.
  const Sbom& sbom_;
  std::string base_;
  std::string text_;
  JsonWriter json_;
  // Being ordered maps, both tables are written sorted by their text, whatever the order of the
  // packages.
  std::map<std::string, std::string> agents_;       // supplier text: element
  std::map<std::string, std::string> expressions_;  // licence expression: element
  std::vector<Relationship> relationships_;
};

}  // namespace

std::string write_spdx3(const Sbom& sbom, std::string_view unique, int uuid_version) {
  return Spdx3Writer(sbom, "https://spdx.org/spdxdocs/lodex-inspect-" + uuid_of(unique, uuid_version)).write();
}

}  // namespace lodex::inspect
