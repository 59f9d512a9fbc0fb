// A software bill of materials of an answer: the packages of its closure
// with their licence and origin lines, one edge per pair of packages one
// requires the other, and the library files the answer links with their
// SHA-256; written as CycloneDX 1.6, SPDX 2.3 or SPDX 3.0.1 (sbom_*.h).
#pragma once

#include <lodex/lodex.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "tools/inspect/answer_json.h"

namespace lodex::inspect {

enum class SbomFormat { cyclonedx_1_6, spdx_2_3, spdx_3_0 };

// The format a --format value names ("cyclonedx-1.6", "spdx-2.3",
// "spdx-3.0"); false for another.
bool parse_sbom_format(std::string_view name, SbomFormat& format);

struct SbomFile {
  std::string path;
  std::string sha256;  // lower-case hexadecimal
  std::string sha1;
};

struct SbomPackage {
  std::string key;  // the name lodex knows it by: the element's name
  std::optional<std::string> name, version, description, url, file;
  std::optional<std::string> license, license_file, copyright, source, supplier;
  bool license_valid = false;  // License parses as an SPDX expression
  bool source_is_url = false;
  bool requested = false;
  // The element's own part of its identifiers, the same in every document:
  // the key where it is letters, digits, '-' and '.', else the key with
  // every other byte turned into '-' and the first 8 hexadecimal digits of
  // its SHA-256 appended.
  std::string id;
  std::string purl;  // pkg:generic/KEY@VERSION
  std::vector<SbomFile> files;
  // Where the package comes from: Source when it is a URL, else URL.
  std::optional<std::string> download_location() const;
};

// A package requiring another (through Requires, Requires.private or
// both; private only when no Requires line names it), the texts as written.
struct SbomEdge {
  size_t from = 0, to = 0;  // into packages
  bool is_private = false;
};

struct Sbom {
  Question question;
  std::vector<SbomPackage> packages;  // in the answer's order
  std::vector<SbomEdge> edges;        // in the order of the answer's requirements
  int64_t created = 0;                // seconds since 1970, UTC
  bool reproducible = false;          // created from SOURCE_DATE_EPOCH
};

// The bill of materials of a successful answer, created at that time. A
// library file that cannot be read (with io's calls) is left out, with a
// line in problems.
Sbom sbom_of(const Question& question, const Answer& answer, int64_t created, bool reproducible,
             std::vector<std::string>& problems, const lodex::impl::Io& io = lodex::impl::system_io());

// The document in that format. Its unique name (SPDX's namespace,
// CycloneDX's serial number) is random, or, when the bill is reproducible,
// derived from the SHA-256 of the document itself: the same inputs give the
// same bytes.
std::string write_sbom(const Sbom& sbom, SbomFormat format);

// The time as YYYY-MM-DDTHH:MM:SSZ.
std::string iso_seconds(int64_t seconds);

// The 32 hexadecimal digits of a unique name as a UUID of that version
// (its version and variant bits set).
std::string uuid_of(std::string_view hex32, int version);

// The writers of each format, given the unique name's 32 hexadecimal digits
// and the UUID version they stand for (4: random, 5: derived from content).
std::string write_cyclonedx(const Sbom& sbom, std::string_view unique, int uuid_version);
std::string write_spdx2(const Sbom& sbom, std::string_view unique, int uuid_version);
std::string write_spdx3(const Sbom& sbom, std::string_view unique, int uuid_version);

// Appends what JsonWriter hands out to a std::string (the context).
bool append_to_string(void* context, std::string_view text);

}  // namespace lodex::inspect
