#include "tools/inspect/near_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <tuple>

namespace lodex::inspect {

namespace {

constexpr size_t kMostNames = 5;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lower case, without the ".0"s that end it, letters and digits only:
// gtk+-4.0 and gtk4 are both "gtk4".
std::string skeleton(std::string_view name) {
  while (name.size() > 2 && name.substr(name.size() - 2) == ".0") name.remove_suffix(2);
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view without_lib(std::string_view skeleton) {
  return skeleton.size() > 3 && skeleton.substr(0, 3) == "lib" ? skeleton.substr(3) : skeleton;
}

// Without the version its name ends in: png for libpng16, glib for glib-2.0.
std::string_view stem(std::string_view skeleton) {
  std::string_view out = without_lib(skeleton);
  while (!out.empty() && std::isdigit(static_cast<unsigned char>(out.back()))) out.remove_suffix(1);
  return out;
}

size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> near_names(const std::string& name, const std::vector<std::string>& all) {
  const std::string lowered = lower(name);
  const std::string bones = skeleton(name);
  const std::string_view root = stem(bones);
  // An edit in a very short name makes another name, not a misspelling.
  const size_t most_edits = lowered.size() <= 2 ? 0 : lowered.size() <= 5 ? 1 : 2;
  // (how near, edits, name): 0 case only, 1 punctuation, 2 a lib prefix,
  // 3 a version suffix, 4 edits.
  std::vector<std::tuple<int, size_t, std::string>> near;
  for (const std::string& other : all) {
    if (other == name) continue;
    const std::string other_bones = skeleton(other);
    const size_t edits = edit_distance(lowered, lower(other));
    int rank = -1;
    if (lower(other) == lowered)
      rank = 0;
    else if (!bones.empty() && other_bones == bones)
      rank = 1;
    else if (!bones.empty() && without_lib(other_bones) == without_lib(bones))
      rank = 2;
    else if (root.size() >= 2 && stem(other_bones) == root)
      rank = 3;
    else if (edits <= most_edits)
      rank = 4;
    if (rank >= 0) near.emplace_back(rank, edits, other);
  }
  std::sort(near.begin(), near.end());
  std::vector<std::string> names;
  for (const auto& [rank, edits, other] : near) {
    if (names.size() == kMostNames) break;
    names.push_back(other);
  }
  return names;
}

}  // namespace lodex::inspect
