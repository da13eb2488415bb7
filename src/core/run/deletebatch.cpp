#include "deletebatch.h"

#include <algorithm>
#include <utility>

namespace tessaloom {

namespace {

constexpr std::size_t BatchFiles = 256;

}  // namespace

TDeleteBatch::TDeleteBatch(std::optional<unsigned long long> ByteLimit, TEnded Ended)
    : byteLimit(ByteLimit), ended(std::move(Ended)) {}

void TDeleteBatch::Add(std::string Source, const platform::FileState& Copied, std::string CopyDir,
                       TTold Told) {
  if (std::find(dirs.begin(), dirs.end(), CopyDir) == dirs.end())
    dirs.push_back(std::move(CopyDir));
  pending.push_back({std::move(Source), Copied, std::move(Told)});
  bytes += Copied.Size;
  if (pending.size() >= BatchFiles || (byteLimit && bytes >= *byteLimit)) Finish();
}

// A batch whose flush failed deletes nothing.
void TDeleteBatch::Finish() {
  if (pending.empty()) return;
  const platform::Outcome flushed = platform::FlushFileSystems(dirs);
  for (const TPending& source : pending) {
    if (!flushed) {
      source.Told(TFate::NotFlushed, flushed.Reason);
    } else if (const platform::Outcome removed =
                   platform::RemoveCopiedSource(source.Source, source.Copied);
               !removed) {
      source.Told(TFate::NotDeleted, removed.Reason);
    } else {
      source.Told(TFate::Deleted, "");
    }
  }
  ended();
  pending.clear();
  dirs.clear();
  bytes = 0;
}

}  // namespace tessaloom
