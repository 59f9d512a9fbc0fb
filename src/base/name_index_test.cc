#include "base/name_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lodex::impl {
namespace {

// The names of large trees differ in a few digits in the middle: each shape
// must still spread over the slots, or every probe walks a long run.
TEST(NameIndexTest, NamesThatDifferInTheirMiddleSpreadOverTheSlots) {
  // Each shape: the text before the number, and after it.
  const std::pair<const char*, const char*> shapes[] = {{"w", ".lx"}, {"c", ""},  {"lib", "-1.0"},
                                                        {"p", "-uninstalled"}, {"", ""}, {"x", "yz"}};
  for (const auto& [before, after] : shapes) {
    const int count = 10000;
    const size_t slots = name_index::slots_for(count);
    std::set<size_t> used;
    for (int i = 0; i < count; ++i) {
      const std::string name = before + std::to_string(i) + after;
      used.insert(name_index::hash_of(name) & (slots - 1));
    }
    // Random slots would leave about 85 % of the keys in slots of their own.
    EXPECT_GT(used.size(), count * 8 / 10) << before << "N" << after;
  }
}

TEST(NameIndexTest, FindsEveryKeyAndNoOther) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back("k" + std::to_string(i) + (i % 3 ? ".lx" : ""));
  keys.push_back("");
  NameIndex index;
  auto key_at = [&keys](uint32_t i) -> std::string_view { return keys[i]; };
  for (uint32_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(index.find(keys[i], key_at), NameIndex::npos);
    index.insert(keys[i], i);
  }
  for (uint32_t i = 0; i < keys.size(); ++i) EXPECT_EQ(index.find(keys[i], key_at), i);
  EXPECT_EQ(index.find("k3000", key_at), NameIndex::npos);
  EXPECT_EQ(index.find("k3", key_at), 3u);
  EXPECT_EQ(index.find("k1", key_at), NameIndex::npos);
}

// insert_new keeps a list free of repeats: a key met again is not added,
// and the first place it was given stays its place.
TEST(NameIndexTest, InsertNewAddsEachKeyOnce) {
  std::vector<std::string> list;
  NameIndex index;
  auto key_at = [&list](uint32_t i) -> std::string_view { return list[i]; };
  for (const char* key : {"a.lx", "b.lx", "a.lx", "", "b.lx", "", "c.lx"})
    if (index.insert_new(key, static_cast<uint32_t>(list.size()), key_at)) list.push_back(key);
  EXPECT_EQ(list, (std::vector<std::string>{"a.lx", "b.lx", "", "c.lx"}));
  EXPECT_EQ(index.find("b.lx", key_at), 1u);
}

}  // namespace
}  // namespace lodex::impl
