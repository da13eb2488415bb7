/*
 * Fills a flat map through operator[] and reads it back through Find, with ordinary hashes and
 * with one hash shared by all keys. One test checks lookups across growth, the other that a
 * value's address holds while the reserved room lasts.
 */
#include "flatmap.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {
namespace {

// Every key's hash alike: keys are told apart by probing and comparing alone.
struct SameHash {
  std::size_t operator()(std::string_view) const { return 0x1234'5678'0000'0007ULL; }
};

template <class Hash>
void ExpectEveryKeyFoundWithItsValue(std::size_t Keys, std::size_t Reserved) {
  // The table's keys are views into these strings, so the vector is complete before the first
  // insertion and outlives the table.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < Keys; ++i) names.push_back("name" + std::to_string(i));
  TFlatMap<std::string_view, std::size_t, Hash> table(Reserved);
  for (std::size_t i = 0; i < Keys; ++i) table[names[i]] = i + 1;
  // A second insertion of a key finds the first.
  for (std::size_t i = 0; i < Keys; i += 7) EXPECT_EQ(table[names[i]], i + 1);
  for (std::size_t i = 0; i < Keys; ++i) {
    const std::size_t* found = table.Find(names[i]);
    ASSERT_NE(found, nullptr) << names[i];
    EXPECT_EQ(*found, i + 1);
  }
  // Keys 0 to Keys - 1 were added, so this one is absent; under SameHash the search must still end
  // despite equal hashes.
  EXPECT_EQ(table.Find("name" + std::to_string(Keys)), nullptr);
  EXPECT_EQ(table.Find(""), nullptr);
}

TEST(FlatMapTest, FindsEveryKeyAcrossGrowthAndAlikeHashes) {
  ExpectEveryKeyFoundWithItsValue<std::hash<std::string_view>>(50'000, 0);  // grows many times
  ExpectEveryKeyFoundWithItsValue<std::hash<std::string_view>>(50'000, 50'000);
  ExpectEveryKeyFoundWithItsValue<SameHash>(300, 4);
}

TEST(FlatMapTest, ValuesStayWhereTheyAreWithinTheReservedRoom) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back(std::to_string(i));
  TFlatMap<std::string_view, int, std::hash<std::string_view>> table(names.size());
  // The value starts at 0 and the loop raises it once, hence 1 below.
  int* first = &table[names[0]];
  for (const std::string& name : names) ++table[name];
  EXPECT_EQ(first, table.Find(names[0]));
  EXPECT_EQ(*first, 1);
}

}  // namespace
}  // namespace tessaloom
