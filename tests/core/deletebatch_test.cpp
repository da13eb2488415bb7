// The batch delete of copied sources that the run and undo share: when a batch ends, what
// becomes of each source, and that a failed flush deletes none.
#include "deletebatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testsupport.h"

namespace tessaloom {
namespace {

using namespace test;
using TFate = TDeleteBatch::TFate;

// Sources written in `in` and copied to `out`, each added to the batch once copied; what
// the batch tells of them, in order.
struct Batch {
  explicit Batch(std::optional<unsigned long long> ByteLimit)
      : deletes(ByteLimit, [this] { ++ended; }) {}

  void Add(std::size_t Count, std::size_t Size) {
    for (std::size_t i = 0; i < Count; ++i) {
      const std::string name = "f" + std::to_string(sources.size());
      sources.push_back(in / name);
      WriteFile(sources.back(), std::string(Size, 'x'));
      platform::FileState copied;
      ASSERT_TRUE(platform::CopyFileTo(sources.back(), out / name, &copied));
      deletes.Add(sources.back(), copied, out.path + SEP,
                  [this](TFate Fate, const std::string& Reason) {
                    fates.push_back(Fate);
                    reasons.push_back(Reason);
                  });
    }
  }
  std::size_t SourcesLeft() const {
    std::size_t left = 0;
    for (const std::string& source : sources) left += fs::exists(PathOf(source));
    return left;
  }

  TempDir in, out;
  std::vector<std::string> sources;
  std::vector<TFate> fates;  // as each source was told of
  std::vector<std::string> reasons;
  int ended = 0;
  TDeleteBatch deletes;
};

TEST(DeleteBatchTest, ABatchEndsAtItsFileCountOrItsBytes) {
  const struct {
    const char* what;
    std::optional<unsigned long long> byteLimit;
    std::size_t count, size;
    std::size_t deletedAtOnce;  // before Finish
  } cases[] = {
      {"256 files end a batch", std::nullopt, 257, 1, 256},
      {"no byte limit: 5 files wait", std::nullopt, 5, 4, 0},
      {"10 bytes end a batch of 4-byte files at the third", 10, 5, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Batch batch(c.byteLimit);
    batch.Add(c.count, c.size);
    EXPECT_EQ(batch.fates.size(), c.deletedAtOnce);
    EXPECT_EQ(batch.SourcesLeft(), c.count - c.deletedAtOnce);
    EXPECT_EQ(batch.ended, c.deletedAtOnce ? 1 : 0);
    batch.deletes.Finish();
    EXPECT_EQ(batch.fates, std::vector<TFate>(c.count, TFate::Deleted));
    EXPECT_EQ(batch.SourcesLeft(), 0u);
    EXPECT_EQ(batch.ended, c.deletedAtOnce ? 2 : 1);
    batch.deletes.Finish();  // nothing left: no batch ends
    EXPECT_EQ(batch.ended, c.deletedAtOnce ? 2 : 1);
  }
}

TEST(DeleteBatchTest, ASourceIsKeptWhenTheFlushFailsOrItChanged) {
  const struct {
    const char* what;
    bool flushFails, firstChanged;
    std::vector<TFate> fates;
    std::size_t left;
  } cases[] = {
      {"a failed flush deletes none", true, false, {TFate::NotFlushed, TFate::NotFlushed}, 2},
      {"a changed source stays", false, true, {TFate::NotDeleted, TFate::Deleted}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Batch batch(std::nullopt);
    batch.Add(2, 1);
    if (c.firstChanged) WriteFile(batch.sources[0], "changed");
    platform::InjectedCopyFaults().FlushFails = c.flushFails;
    batch.deletes.Finish();
    platform::InjectedCopyFaults().FlushFails = false;
    EXPECT_EQ(batch.fates, c.fates);
    for (std::size_t i = 0; i < batch.fates.size(); ++i)
      EXPECT_EQ(batch.reasons[i].empty(), batch.fates[i] == TFate::Deleted) << batch.reasons[i];
    EXPECT_EQ(batch.SourcesLeft(), c.left);
    EXPECT_EQ(batch.ended, 1);
  }
}

}  // namespace
}  // namespace tessaloom
