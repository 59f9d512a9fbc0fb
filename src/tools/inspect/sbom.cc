/*
 * Turns a successful answer into a bill of materials and renders that as a document. sbom_of
 * copies the answer's texts into a Sbom, whose edges refer to packages by index, and hashes the
 * linked library files on the way. The order of the packages must therefore stay as it is once
 * edges exist. write_sbom then settles the unique name and hands the Sbom to the writer of the
 * chosen format; a reproducible bill is written twice, since its name comes from the hash of a
 * first draft.
 */
#include "tools/inspect/sbom.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "tools/inspect/civil_time.h"
#include "tools/inspect/sha256.h"
#include "tools/license_expression.h"
#include "tools/source_url.h"

namespace lodex::inspect {

namespace {

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The hash keeps apart keys that look alike once their bytes are replaced: "a+b" and "a_b" both
// become "a-b", but each gets the digits of its own key. An empty key counts as changed, so its id
// is the eight digits alone and not an empty string.
std::string id_of(std::string_view key) {
  std::string id;
  bool changed = key.empty();
  for (char c : key) {
    id.push_back(is_id_char(c) ? c : '-');
    changed = changed || !is_id_char(c);
  }
  if (changed) id.append(id.empty() ? "" : "-").append(sha256_hex(key).substr(0, 8));
  return id;
}

// A part of a package URL: every byte but letters, digits and ".-_~"
// percent-encoded.
std::string purl_part(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // Unsigned, since a byte above 127 in a signed char would give a negative index into kHex; '+'
    // (0x2B) becomes "%2B".
    const auto byte = static_cast<unsigned char>(c);
    if (is_id_char(c) || c == '_' || c == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 15]);
    }
  }
  return encoded;
}

std::optional<std::string> copy(const Answer::Text& text) {
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

}  // namespace

// For an unknown name, format is left as it was.
bool parse_sbom_format(std::string_view name, SbomFormat& format) {
  if (name == "cyclonedx-1.6") {
    format = SbomFormat::cyclonedx_1_6;
  } else if (name == "spdx-2.3") {
    format = SbomFormat::spdx_2_3;
  } else if (name == "spdx-3.0") {
    format = SbomFormat::spdx_3_0;
  } else {
    return false;
  }
  return true;
}

// An empty URL counts as none, and a source that is no URL is passed over.
std::optional<std::string> SbomPackage::download_location() const {
  if (source && source_is_url) return source;
  if (url && !url->empty()) return url;
  return std::nullopt;
}

Sbom sbom_of(const Question& question, const Answer& answer, int64_t created, bool reproducible,
             std::vector<std::string>& problems, const lodex::impl::Io& io) {
  Sbom sbom;
  sbom.question = question;
  sbom.created = created;
  sbom.reproducible = reproducible;
  std::map<std::string, size_t, std::less<>> place;
  for (const Answer::Package& package : answer.packages()) {
    SbomPackage entry;
    entry.key = std::string(package.key);
    entry.name = copy(package.name);
    entry.version = copy(package.version);
    entry.description = copy(package.description);
    entry.url = copy(package.url);
    entry.file = copy(package.file);
    entry.license = copy(package.license);
    entry.license_file = copy(package.license_file);
    entry.copyright = copy(package.copyright);
    entry.source = copy(package.source);
    entry.supplier = copy(package.supplier);
    entry.license_valid = entry.license && impl::parse_license_expression(*entry.license).valid;
    entry.source_is_url = entry.source && impl::is_source_url(*entry.source);
    entry.requested = package.requested;
    entry.id = id_of(entry.key);
    entry.purl = "pkg:generic/" + purl_part(entry.key) + (entry.version ? "@" + purl_part(*entry.version) : "");
    // Requirements and flags name packages by key; this finds their index. For a repeated key
    // emplace keeps the first.
    place.emplace(entry.key, sbom.packages.size());
    sbom.packages.push_back(std::move(entry));
  }

  std::map<std::pair<size_t, size_t>, size_t> edge_of;
  for (const Answer::Requirement& requirement : answer.requirements()) {
    if (!requirement.from) continue;
    const auto from = place.find(*requirement.from), to = place.find(requirement.to);
    // An end that is not among the packages has no index to refer to, so the requirement gives no
    // edge.
    if (from == place.end() || to == place.end()) continue;
    // The first requirement of a pair sets is_private, and a later public one clears it for good:
    // the result is false for private then public and for public then private alike.
    const auto [it, added] = edge_of.emplace(std::make_pair(from->second, to->second), sbom.edges.size());
    if (added)
      sbom.edges.push_back({from->second, to->second, requirement.is_private});
    else if (!requirement.is_private)
      sbom.edges[it->second].is_private = false;
  }

  for (const Answer::Flag& flag : answer.flags()) {
    if (flag.kind != LODEX_FLAG_LIB || !flag.file) continue;
    const auto owner = place.find(flag.package);
    if (owner == place.end()) continue;
    std::vector<SbomFile>& files = sbom.packages[owner->second].files;
    const std::string path(*flag.file);
    bool seen = false;
    // Several flags can lead to the same file; within one package it is hashed and listed once.
    for (const SbomFile& file : files) seen = seen || file.path == path;
    if (seen) continue;
    std::string hex, sha1;
    if (!sha256_of_file(path, hex, &sha1, io)) {
      problems.push_back("cannot read '" + path + "': " + strerror(errno));
      continue;
    }
    files.push_back({path, hex, sha1});
  }
  return sbom;
}

std::string iso_seconds(int64_t seconds) {
  const CivilTime time = civil_time(seconds);
  char text[96];
  snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(time.year),
           static_cast<long long>(time.month), static_cast<long long>(time.day), static_cast<long long>(time.hour),
           static_cast<long long>(time.minute), static_cast<long long>(time.second));
  return text;
}

// Digit 12 becomes the version, and digit 16 keeps its low two bits below the fixed top bits 10:
// 'f' is 15, 15 & 3 is 3, so it turns into 'b'. The arithmetic expects lower-case digits. Longer
// input is cut and shorter input filled up with '0'.
std::string uuid_of(std::string_view hex32, int version) {
  std::string hex(hex32.substr(0, 32));
  hex.resize(32, '0');
  hex[12] = static_cast<char>('0' + version);
  static constexpr char kVariant[] = "89ab";
  const char c = hex[16];
  const int nibble = c >= 'a' ? c - 'a' + 10 : c - '0';
  hex[16] = kVariant[nibble & 3];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

bool append_to_string(void* context, std::string_view text) {
  static_cast<std::string*>(context)->append(text.data(), text.size());
  return true;
}

std::string write_sbom(const Sbom& sbom, SbomFormat format) {
  auto write = [&](std::string_view unique, int version) {
    switch (format) {
      case SbomFormat::cyclonedx_1_6: return write_cyclonedx(sbom, unique, version);
      case SbomFormat::spdx_2_3: return write_spdx2(sbom, unique, version);
      case SbomFormat::spdx_3_0: return write_spdx3(sbom, unique, version);
    }
    return std::string();
  };
  // A document cannot contain its own hash, so the name is the first half of the draft's. This
  // holds only while the writers give the same bytes for the same Sbom and name.
  if (sbom.reproducible) {
    // The document with an all-zero name, hashed: the name of the document.
    const std::string draft = write(std::string(32, '0'), 5);
    return write(sha256_hex(draft).substr(0, 32), 5);
  }
  const std::unique_ptr<gchar, decltype(&g_free)> random(g_uuid_string_random(), &g_free);
  std::string hex;
  // Without its four dashes the 36-character UUID is the 32 digits the writers take.
  for (const char* c = random.get(); *c; ++c)
    if (*c != '-') hex.push_back(*c);
  return write(hex, 4);
}

}  // namespace lodex::inspect
