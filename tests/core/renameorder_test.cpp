// The order of renames in place: simulated on names, every order must write no name that
// is still taken and leave each file at its target.
#include "renameorder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

struct Rename {
  int From, To;
};

// Carries out the order on a directory of numbered names; fails the test on a name written
// while taken. Returns the steps as text ("a>b" direct, "a>~" to temp, "~>b" from temp).
std::string Carry(const std::vector<Rename>& Renames) {
  std::vector<std::size_t> waitsFor(Renames.size(), NoEntry);
  std::map<int, std::size_t> bySource;
  for (std::size_t i = 0; i < Renames.size(); ++i) bySource[Renames[i].From] = i;
  for (std::size_t i = 0; i < Renames.size(); ++i)
    if (const auto it = bySource.find(Renames[i].To); it != bySource.end() && it->second != i)
      waitsFor[i] = it->second;

  std::map<int, int> names;  // name -> file (the file is its first name)
  for (const Rename& r : Renames) names[r.From] = r.From;
  std::map<std::size_t, int> temps;
  std::vector<int> seen(Renames.size());
  std::string steps;
  for (const TOrderStep& step : OrderInPlace(waitsFor)) {
    const Rename& r = Renames.at(step.Entry);
    ++seen[step.Entry];
    if (step.Way == TOrderStep::TWay::ToTemp) {
      EXPECT_TRUE(names.count(r.From));
      temps[step.Entry] = names[r.From];
      names.erase(r.From);
      steps += std::to_string(r.From) + ">~ ";
      continue;
    }
    int file;
    if (step.Way == TOrderStep::TWay::FromTemp) {
      EXPECT_TRUE(temps.count(step.Entry));
      file = temps[step.Entry];
      steps += "~>" + std::to_string(r.To) + " ";
    } else {
      EXPECT_TRUE(names.count(r.From)) << r.From;
      file = names[r.From];
      names.erase(r.From);
      steps += std::to_string(r.From) + ">" + std::to_string(r.To) + " ";
    }
    EXPECT_FALSE(names.count(r.To)) << "overwrote " << r.To;
    names[r.To] = file;
  }
  for (std::size_t i = 0; i < Renames.size(); ++i) {
    EXPECT_EQ(seen[i], 1 + static_cast<int>(temps.count(i)));  // once, or to and from a temp
    EXPECT_EQ(names[Renames[i].To], Renames[i].From) << "entry " << i;
  }
  return steps;
}

TEST(RenameOrderTest, ChainsAndCyclesTakeTheirOrder) {
  struct Case {
    const char* Name;
    std::vector<Rename> Renames;
    const char* Steps;
  };
  const Case cases[] = {
      {"apart", {{1, 10}, {2, 20}}, "1>10 2>20 "},
      {"renumbering down", {{2, 1}, {3, 2}, {4, 3}}, "2>1 3>2 4>3 "},
      {"renumbering up", {{1, 2}, {2, 3}, {3, 4}}, "3>4 2>3 1>2 "},
      {"a swap", {{1, 2}, {2, 1}}, "1>~ 2>1 ~>2 "},
      {"a rotation", {{1, 2}, {2, 3}, {3, 1}}, "1>~ 3>1 2>3 ~>2 "},
      {"a chain and a cycle", {{5, 6}, {1, 2}, {2, 1}}, "5>6 1>~ 2>1 ~>2 "},
      {"an entry onto itself", {{1, 1}}, "1>1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Carry(c.Renames), c.Steps);
  }
}

TEST(RenameOrderTest, AnyPermutationOfNamesIsCarriedOut) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + static_cast<int>(random() % 40);
    // Targets: a permutation of the sources mixed with fresh names.
    std::vector<int> targets;
    for (int i = 0; i < count; ++i) targets.push_back(random() % 3 ? i : 1000 + i);
    std::shuffle(targets.begin(), targets.end(), random);
    std::vector<Rename> renames;
    for (int i = 0; i < count; ++i) renames.push_back({i, targets[i]});
    Carry(renames);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tessaloom
