// Handlers of the keyword lines that hold one text or a module list. Each
// refuses a second line (a module list only after one that gave items).
#pragma once

#include <string_view>

namespace lodex::impl {

struct ReadContext;

void parse_name(ReadContext& file, std::string_view value);
void parse_description(ReadContext& file, std::string_view value);
void parse_version(ReadContext& file, std::string_view value);
void parse_url(ReadContext& file, std::string_view value);

void parse_requires(ReadContext& file, std::string_view value);
void parse_requires_private(ReadContext& file, std::string_view value);
void parse_conflicts(ReadContext& file, std::string_view value);

}  // namespace lodex::impl
