#pragma once

// Sources copied to another file system are deleted in batches, once their copies are on
// disk: one flush per batch instead of one per file. The run and its undo (a file moved
// back across file systems) share it. Internal to the engine.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace tessaloom {

// Not thread-safe: a caller with several threads adds and finishes under its own lock,
// under which the callbacks then run too.
class TDeleteBatch {
 public:
  // What became of a source once its batch was flushed.
  enum class TFate {
    Deleted,
    NotFlushed,  // the batch's flush failed: nothing of it was deleted
    NotDeleted,  // the source could not be deleted, or is no longer the file copied
  };
  // Told of each source of a batch, in the order they were added; Reason is the system's
  // text unless the source was deleted.
  using TTold = std::function<void(TFate Fate, const std::string& Reason)>;
  // Called once every source of a batch was told of: the caller's records of the batch
  // reach its journal.
  using TEnded = std::function<void()>;

  // A batch ends at 256 sources or, with ByteLimit, once its copies reach ByteLimit bytes.
  TDeleteBatch(std::optional<unsigned long long> ByteLimit, TEnded Ended);

  // Source, as Copied says it was when it was copied, has its copy in CopyDir (ends in
  // SEP); it is deleted with its batch, and only while it is still that file.
  void Add(std::string Source, const platform::FileState& Copied, std::string CopyDir, TTold Told);
  // Flushes the copies of the sources added so far, then deletes those sources.
  void Finish();

 private:
  struct TPending {
    std::string Source;
    platform::FileState Copied;
    TTold Told;
  };
  const std::optional<unsigned long long> byteLimit;
  const TEnded ended;
  std::vector<TPending> pending;
  std::vector<std::string> dirs;  // where the copies lie, each once
  unsigned long long bytes = 0;
};

}  // namespace tessaloom
