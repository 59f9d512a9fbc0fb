/*
 * Checks the licence and origin lines of a package file one at a time and appends what it finds to
 * the caller's list. take remembers in seen_ which keywords it has met, so one object must be used
 * for all lines of a file, in their order. It then picks the check by keyword; a License value is
 * parsed as an expression and its identifiers are looked up one by one.
 */
#include "tools/license_check.h"

#include <sys/stat.h>

#include "tools/license_expression.h"
#include "tools/source_url.h"
#include "tools/spdx_license_list.h"

namespace lodex::impl {

// The comparison is exact, so "license" in lower case is not an origin keyword.
bool is_origin_keyword(std::string_view keyword) {
  return keyword == "License" || keyword == "License.file" || keyword == "Copyright" || keyword == "Source" ||
         keyword == "Supplier";
}

void OriginChecks::take(int line, const std::string& keyword, std::string_view written, const std::string& value,
                        std::vector<LineProblem>& problems) {
  auto warning = [&](std::string message) { problems.push_back({line, false, std::move(message)}); };
  const auto [first, added] = seen_.emplace(keyword, line);
  if (!added) {
    warning(keyword + " is given twice (first on line " + std::to_string(first->second) + "): the first counts");
    return;
  }
  if (keyword == "License") {
    check_license(line, value, problems);
  } else if (keyword == "License.file") {
    if (value.empty()) {
      warning("License.file names no file");
    } else if (value.find("${") == std::string::npos) {
      // A path written relative is relative to the file's directory; one
      // that a variable (such as ${lxfiledir}) made relative is taken as
      // it is.
      const bool as_written = value[0] == '/' || written.find_first_not_of(" \t") == written.find("${");
      // Written as "${lxfiledir}/COPYING", the value starts with a variable and is used as
      // expanded; a plain "COPYING" is looked for in file_dir_. A value that still holds "${"
      // after expansion never gets here, as its path is not known.
      const std::string path = as_written ? value : file_dir_ + "/" + value;
      struct stat info;
      if (stat_path(io_, path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        warning("License.file names '" + path + "', which is not a file here");
    }
  } else if (keyword == "Source") {
    if (!is_source_url(value))
      warning("Source '" + value + "' is no URL (such as https://... or git+https://...): a bill of materials " +
              "does not name it as the download location");
  } else if (value.empty()) {
    warning(keyword + " is empty");
  }
}

void OriginChecks::check_license(int line, const std::string& value, std::vector<LineProblem>& problems) const {
  auto error = [&](std::string message) { problems.push_back({line, true, std::move(message)}); };
  auto warning = [&](std::string message) { problems.push_back({line, false, std::move(message)}); };
  const LicenseExpression expression = parse_license_expression(value);
  if (!expression.valid) {
    // Without a valid parse there are no identifiers to look up, so this is the only problem
    // reported.
    error("License '" + value + "' is no SPDX licence expression: " + expression.problem);
    return;
  }
  const std::string list = std::string(" (SPDX licence list ") + kSpdxLicenseListVersion + ")";
  // Each identifier gets at most one message, the gravest first: unknown is an error, deprecated a
  // warning, and only then is the spelling compared with the list's own.
  for (const std::string& id : expression.licenses) {
    const SpdxId found = find_spdx_license(id);
    if (!found.id)
      error("License names '" + id + "', which is not on the SPDX licence list" + list +
            "; a licence of your own is LicenseRef-NAME");
    else if (found.deprecated)
      warning("License names '" + id + "', which the SPDX licence list deprecates" + list);
    else if (id != found.id)
      warning("License names '" + id + "', which the SPDX licence list writes '" + found.id + "'");
  }
  for (const std::string& id : expression.exceptions) {
    const SpdxId found = find_spdx_exception(id);
    if (!found.id)
      error("License names the exception '" + id + "', which is not on the SPDX exception list (" +
            kSpdxExceptionListVersion + "); an exception of your own is AdditionRef-NAME");
    else if (id != found.id)
      warning("License names the exception '" + id + "', which the SPDX list writes '" + found.id + "'");
  }
}

}  // namespace lodex::impl
