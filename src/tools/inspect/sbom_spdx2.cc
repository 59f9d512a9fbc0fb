// The bill of materials as SPDX 2.3 JSON: a package per package of the
// closure, a file (with its SHA-256) per library file the answer links,
// which its package CONTAINS, the document DESCRIBES the requested packages,
// and a DEPENDS_ON relationship per requirement edge. SPDX 2.3 has no
// relationship for a dependency that only static linking needs (its
// STATIC_LINK and BUILD_DEPENDENCY_OF say other things): a private edge is a
// DEPENDS_ON with the comment "Requires.private".
#include <set>
#include <string>

#include "build_config.h"
#include "tools/inspect/json_writer.h"
#include "tools/inspect/sbom.h"
#include "tools/inspect/sha256.h"
#include "tools/license_expression.h"

namespace lodex::inspect {

namespace {

constexpr char kNoAssertion[] = "NOASSERTION";

std::string package_ref(const SbomPackage& package) { return "SPDXRef-Package-" + package.id; }
// The path is hashed because its slashes may not stand in an identifier; 12 hexadecimal digits
// keep 48 bits of the digest. The package's id in front keeps one path listed by two packages
// apart. The files array and the CONTAINS relationships both call this, so their identifiers
// agree.
std::string file_ref(const SbomPackage& package, const SbomFile& file) {
  return "SPDXRef-File-" + package.id + "-" + sha256_hex(file.path).substr(0, 12);
}

// An SPDX supplier: "Person: ..." and "Organization: ..." as written,
// anything else an organization's name.
std::string supplier_of(const SbomPackage& package) {
  // An absent supplier and an empty one are treated alike, so a bare "Organization: " is not
  // written.
  if (!package.supplier || package.supplier->empty()) return kNoAssertion;
  const std::string& text = *package.supplier;
  // rfind(prefix, 0) == 0 tests only the start of the text. "Organization: Example Team" passes
  // unchanged, while "Example Team" becomes "Organization: Example Team".
  if (text.rfind("Person:", 0) == 0 || text.rfind("Organization:", 0) == 0 || text == kNoAssertion) return text;
  return "Organization: " + text;
}

// A null comment leaves the key out altogether, which is how a public requirement differs from a
// private one in the output.
void relationship(JsonWriter& json, const std::string& from, const char* type, const std::string& to,
                  const char* comment = nullptr) {
  json.begin_object(true);
  json.key("spdxElementId");
  json.string(from);
  json.key("relationshipType");
  json.string(type);
  json.key("relatedSpdxElement");
  json.string(to);
  if (comment) {
    json.key("comment");
    json.string(comment);
  }
  json.end_object();
}

// Writes one package as a complete object. Optional fields are either left out or given as
// NOASSERTION, depending on the key.
void write_package(JsonWriter& json, const SbomPackage& package) {
  json.begin_object();
  json.key("SPDXID");
  json.string(package_ref(package));
  json.key("name");
  json.string(package.key);
  if (package.version) {
    json.key("versionInfo");
    json.string(*package.version);
  }
  json.key("supplier");
  json.string(supplier_of(package));
  json.key("downloadLocation");
  json.string(package.download_location().value_or(kNoAssertion));
  json.key("filesAnalyzed");
  json.boolean(false);
  if (package.url && !package.url->empty()) {
    json.key("homepage");
    json.string(*package.url);
  }
  json.key("licenseConcluded");
  json.string(kNoAssertion);
  json.key("licenseDeclared");
  // license_valid has to imply that license holds a value, since it is dereferenced without
  // another check. A text that is no valid expression may not stand in this field, so it moves to
  // licenseComments below.
  json.string(package.license_valid ? *package.license : kNoAssertion);
  // Each part added ends in a newline and the last newline is removed at the end. The emptiness
  // test has to come first, because pop_back() on an empty string is undefined.
  std::string comments;
  if (package.license && !package.license_valid)
    comments += "The License line is no SPDX licence expression: " + *package.license + "\n";
  if (package.license_file) comments += "The licence text: " + *package.license_file + "\n";
  if (!comments.empty()) {
    comments.pop_back();
    json.key("licenseComments");
    json.string(comments);
  }
  json.key("copyrightText");
  json.string(package.copyright.value_or(kNoAssertion));
  if (package.description) {
    json.key("description");
    json.string(*package.description);
  }
  std::string comment;
  // The key is already written as the package's name, so the Name field is worth a line only when
  // it differs.
  if (package.name && *package.name != package.key) comment += "Name: " + *package.name + "\n";
  if (package.file) comment += "Package file: " + *package.file + "\n";
  if (package.source && !package.source_is_url) comment += "Source: " + *package.source + "\n";
  if (!comment.empty()) {
    comment.pop_back();
    json.key("comment");
    json.string(comment);
  }
  // The package URL is the one external reference, written for each package without a test, so
  // purl has to be filled in beforehand.
  json.key("externalRefs");
  json.begin_array();
  json.begin_object(true);
  json.key("referenceCategory");
  json.string("PACKAGE-MANAGER");
  json.key("referenceType");
  json.string("purl");
  json.key("referenceLocator");
  json.string(package.purl);
  json.end_object();
  json.end_array();
  json.end_object();
}

}  // namespace

// Builds the whole document in one pass over json, so the order of the calls is the order of the
// keys. The identifiers used by the relationships are computed anew from the same packages and
// files, not remembered from the earlier arrays.
std::string write_spdx2(const Sbom& sbom, std::string_view unique, int uuid_version) {
  std::string text;
  // json appends to text through this pointer, so text has to be declared first and stay in place
  // until finish() has run.
  JsonWriter json(append_to_string, &text);
  json.begin_object();
  json.key("spdxVersion");
  json.string("SPDX-2.3");
  json.key("dataLicense");
  json.string("CC0-1.0");
  json.key("SPDXID");
  json.string("SPDXRef-DOCUMENT");
  json.key("name");
  json.string("lodex-inspect sbom " + sbom.question.modules);
  json.key("documentNamespace");
  // The namespace has to be unique to the document, and the UUID made from unique is the part that
  // varies.
  json.string("https://spdx.org/spdxdocs/lodex-inspect-" + uuid_of(unique, uuid_version));
  json.key("creationInfo");
  json.begin_object();
  json.key("created");
  json.string(iso_seconds(sbom.created));
  json.key("creators");
  json.strings({std::string_view("Tool: lodex-inspect-" LODEX_VERSION)});
  json.end_object();

  json.key("packages");
  json.begin_array();
  for (const SbomPackage& package : sbom.packages) write_package(json, package);
  json.end_array();

  json.key("files");
  json.begin_array();
  for (const SbomPackage& package : sbom.packages)
    for (const SbomFile& file : package.files) {
      json.begin_object();
      json.key("SPDXID");
      json.string(file_ref(package, file));
      json.key("fileName");
      json.string(file.path);
      json.key("fileTypes");
      json.strings({"BINARY"});
      // SPDX 2.3 asks every file for a SHA-1.
      json.key("checksums");
      json.begin_array();
      json.begin_object(true);
      json.key("algorithm");
      json.string("SHA1");
      json.key("checksumValue");
      json.string(file.sha1);
      json.end_object();
      json.begin_object(true);
      json.key("algorithm");
      json.string("SHA256");
      json.key("checksumValue");
      json.string(file.sha256);
      json.end_object();
      json.end_array();
      json.key("licenseConcluded");
      json.string(kNoAssertion);
      json.key("copyrightText");
      json.string(kNoAssertion);
      json.end_object();
    }
  json.end_array();

  // The LicenseRef- licences the declared licences name, each once.
  std::set<std::string> references;
  // The set drops duplicates and sorts the names, so the order of the output does not depend on
  // the order of the packages. References without the LicenseRef- prefix are passed over.
  for (const SbomPackage& package : sbom.packages)
    if (package.license_valid)
      for (const std::string& reference : impl::parse_license_expression(*package.license).references)
        if (reference.rfind("LicenseRef-", 0) == 0) references.insert(reference);
  if (!references.empty()) {
    json.key("hasExtractedLicensingInfos");
    json.begin_array();
    for (const std::string& reference : references) {
      json.begin_object();
      json.key("licenseId");
      json.string(reference);
      json.key("name");
      // 11 is the length of "LicenseRef-", so "LicenseRef-Example" gets the name "Example".
      json.string(reference.substr(11));
      // Collects the licence files to point to, separated by commas: a/COPYING and then b/COPYING
      // give "a/COPYING, b/COPYING".
      std::string where;
      for (const SbomPackage& package : sbom.packages)
        if (package.license_valid && package.license_file &&
            package.license->find(reference) != std::string::npos)
          where += (where.empty() ? "" : ", ") + *package.license_file;
      json.key("extractedText");
      json.string(where.empty() ? "The licence text is not included." : "The licence text is in " + where + ".");
      json.end_object();
    }
    json.end_array();
  }

  json.key("relationships");
  json.begin_array();
  for (const SbomPackage& package : sbom.packages)
    if (package.requested) relationship(json, "SPDXRef-DOCUMENT", "DESCRIBES", package_ref(package));
  // edge.from and edge.to are indexes into sbom.packages and are not checked here, so the packages
  // must not be reordered or filtered after the edges were made.
  for (const SbomEdge& edge : sbom.edges)
    relationship(json, package_ref(sbom.packages[edge.from]), "DEPENDS_ON", package_ref(sbom.packages[edge.to]),
                 edge.is_private ? "Requires.private" : nullptr);
  for (const SbomPackage& package : sbom.packages)
    for (const SbomFile& file : package.files)
      relationship(json, package_ref(package), "CONTAINS", file_ref(package, file));
  json.end_array();
  json.end_object();
  json.finish();
  return text;
}

}  // namespace lodex::inspect
