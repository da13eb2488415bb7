#include "rename.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <utility>

#include "platform/fs.h"
#include "renameplan.h"
#include "undo.h"

namespace tessaloom {

namespace {

// Sources copied to another file system are deleted in batches, once their copies are on
// disk: one flush per batch instead of one per file.
constexpr std::size_t BatchFiles = 256;
constexpr unsigned long long BatchBytes = 256ULL << 20;

// Files are copied by a few workers at once: small files cost mostly system calls that
// wait on the file system, which several can do side by side, even on one or two cores.
// More than four gain nothing.
constexpr std::size_t Workers = 4;

constexpr auto ReportInterval = std::chrono::milliseconds(50);

std::string DirectoryOf(const std::string& Path) {
  const auto separator = Path.find_last_of(std::string{SEP} + '/');
  return separator == std::string::npos ? std::string() : Path.substr(0, separator + 1);
}

// One run: the plan, shared by the workers, and what they have done so far.
class Run {
 public:
  Run(const AFilenamesConstainer& Files, std::string OutDir, std::vector<TPlannedEntry> Plan,
      const TRenameOptions& Options)
      : files(Files),
        outDir(std::move(OutDir)),
        plan(std::move(Plan)),
        options(Options),
        sizes(plan.size()) {}

  TRenameResult Execute() {
    for (std::size_t i = 0; i < plan.size(); ++i) {
      sizes[i] =
          plan[i].Kind == TPlannedKind::Directory ? 0 : platform::FileSize(SourcePath(files[i]));
      bytesTotal += sizes[i];
    }
    std::vector<std::jthread> workers;
    Report();
    for (std::size_t i = 0; i < std::min(Workers, plan.size()); ++i) {
      const std::lock_guard lock(mutex);
      try {
        workers.emplace_back([this] { Work(); });
        ++running;
      } catch (const std::system_error&) {
        // No more threads to be had: the workers started do the whole list.
        if (workers.empty()) throw;
        break;
      }
    }
    {
      std::unique_lock lock(mutex);
      while (!workersDone.wait_for(lock, ReportInterval, [&] { return running == 0; })) {
        lock.unlock();
        Report();
        lock.lock();
      }
    }
    workers.clear();
    FinishDeletes();
    if (error) std::rethrow_exception(error);

    std::sort(failures.begin(), failures.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    TRenameResult done;
    static_cast<TRenameSummary&>(done) = summary;
    done.Cancelled = Cancelled() && entriesDone < plan.size();
    done.EntriesDone = entriesDone;
    for (auto& [index, failure] : failures) done.Failures.push_back(std::move(failure));
    Report();
    return done;
  }

 private:
  bool Cancelled() const { return options.Cancel && options.Cancel->load(); }

  void Report() {
    if (!options.Progress) return;
    options.Progress(
        {entriesDone.load(), plan.size(), bytesDone.load(), bytesTotal, current.load()});
  }

  void Work() {
    try {
      for (std::size_t i; !Cancelled() && (i = next++) < plan.size();) {
        current = i;
        if (Do(i)) ++entriesDone;
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
      next = plan.size();
    }
    const std::lock_guard lock(mutex);
    if (--running == 0) workersDone.notify_all();
  }

  // Handles entry I; false when a cancel stopped it halfway (nothing changed).
  bool Do(std::size_t I) {
    const std::string source = SourcePath(files[I]), target = TargetPath(outDir, files[I]);
    switch (plan[I].Kind) {
      case TPlannedKind::Directory:
        return Fail(I, "The new name is empty or names a directory");
      case TPlannedKind::OwnSource:
        return Fail(I, "The target is the source itself");
      case TPlannedKind::CaseChange:
        if (!options.Move)
          return Fail(I, "The target is the source itself: this file system ignores letter case");
        if (platform::Outcome renamed = platform::ChangeLetterCase(source, target); !renamed)
          return Fail(I, std::move(renamed.Reason));
        Moved(I);
        return true;
      case TPlannedKind::Transfer:
        break;
    }
    if (options.Move) {
      std::string reason;
      switch (platform::MoveFileTo(source, target, &reason)) {
        case platform::MoveResult::Moved:
          Moved(I);
          return true;
        case platform::MoveResult::Failed:
          return Fail(I, std::move(reason));
        case platform::MoveResult::CopyInstead:
          break;
      }
    }
    platform::CopiedSource copied;
    bool stopped = false;
    unsigned long long reported = 0;
    const platform::Outcome outcome = platform::CopyFileTo(
        source, target, options.Move ? &copied : nullptr, [&](unsigned long long Written) {
          bytesDone += Written - reported;
          reported = Written;
          stopped = Cancelled();
          return !stopped;
        });
    bytesDone -= reported;
    if (stopped && !outcome) return false;
    if (!outcome) return Fail(I, outcome.Reason);
    bytesDone += sizes[I];
    const std::lock_guard lock(mutex);
    ++summary.Copied;
    if (options.Move) AddDelete(I, copied);
    return true;
  }

  void Moved(std::size_t I) {
    bytesDone += sizes[I];
    const std::lock_guard lock(mutex);
    ++summary.Copied;
    ++summary.Deleted;
  }

  bool Fail(std::size_t I, std::string Reason, bool TargetWritten = false) {
    const std::lock_guard lock(mutex);
    Record(I, std::move(Reason), TargetWritten);
    return true;
  }

  // Under the lock.
  void Record(std::size_t I, std::string Reason, bool TargetWritten) {
    if (!TargetWritten) ++summary.Failed;
    failures.emplace_back(I, TRenameFailure{SourcePath(files[I]), TargetPath(outDir, files[I]),
                                            std::move(Reason), TargetWritten});
  }

  // A source whose copy lies on another file system waits for that copy to reach the disk
  // before it is deleted. Under the lock.
  void AddDelete(std::size_t I, const platform::CopiedSource& Copied) {
    std::string dir = DirectoryOf(TargetPath(outDir, files[I]));
    if (std::find(batchDirs.begin(), batchDirs.end(), dir) == batchDirs.end())
      batchDirs.push_back(std::move(dir));
    batch.emplace_back(I, Copied);
    batchBytes += Copied.Size;
    if (batch.size() >= BatchFiles || batchBytes >= BatchBytes) DeleteBatch();
  }

  // Flushes the batch's copies, then deletes their sources; a batch whose flush failed
  // deletes nothing. Under the lock.
  void DeleteBatch() {
    if (batch.empty()) return;
    const platform::Outcome flushed = platform::FlushFileSystems(batchDirs);
    for (const auto& [index, copied] : batch) {
      if (!flushed) {
        Record(index,
               "The copy could not be flushed to disk (" + flushed.Reason +
                   "), so the source was kept",
               true);
      } else if (platform::Outcome removed =
                     platform::RemoveCopiedSource(SourcePath(files[index]), copied)) {
        ++summary.Deleted;
      } else {
        Record(index, "The source could not be deleted: " + removed.Reason, true);
      }
    }
    batch.clear();
    batchDirs.clear();
    batchBytes = 0;
  }

  void FinishDeletes() {
    const std::lock_guard lock(mutex);
    DeleteBatch();
  }

  const AFilenamesConstainer& files;
  const std::string outDir;
  const std::vector<TPlannedEntry> plan;
  const TRenameOptions& options;
  std::vector<unsigned long long> sizes;
  unsigned long long bytesTotal = 0;

  std::atomic<std::size_t> next{0}, entriesDone{0}, current{0};
  std::atomic<unsigned long long> bytesDone{0};

  std::mutex mutex;  // guards everything below
  std::condition_variable workersDone;
  std::size_t running = 0;
  TRenameSummary summary;
  std::vector<std::pair<std::size_t, TRenameFailure>> failures;  // by entry index
  std::vector<std::pair<std::size_t, platform::CopiedSource>> batch;
  std::vector<std::string> batchDirs;
  unsigned long long batchBytes = 0;
  std::exception_ptr error;
};

}  // namespace

void CheckRenamePlan(const AFilenamesConstainer& Files, const std::string& OutDir) {
  MakeRenamePlan(Files, OutDir);
}

TRenameResult GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                       const TRenameOptions& Options) {
  if (!Options.RunsDir.empty())
    return GoRenameJournaled(Files, OutDirText, Options, Options.RunsDir);
  const std::string outDir = OutDirText + SEP;
  std::vector<TPlannedEntry> plan = MakeRenamePlan(Files, outDir);
  if (Options.Cancel && Options.Cancel->load()) {
    TRenameResult cancelled;
    cancelled.Cancelled = !Files.empty();
    if (Options.Progress) Options.Progress({0, Files.size(), 0, 0, 0});
    return cancelled;
  }
  MakeDir(outDir);
  return Run(Files, outDir, std::move(plan), Options).Execute();
}

TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move) {
  TRenameOptions options;
  options.Move = Move;
  return GoRename(Files, OutDirText, options);
}

// ---- a run on a thread of its own ---------------------------------------------------------

TRenameRun::TRenameRun(AFilenamesConstainer Files, std::string OutDirText, TRenameOptions Options)
    : TRenameRun([files = std::move(Files), outDir = std::move(OutDirText),
                  runOptions = std::move(Options)](const TRenameOptions& Own) {
        TRenameOptions options = runOptions;
        options.Progress = Own.Progress;
        options.Cancel = Own.Cancel;
        return GoRename(files, outDir, options);
      }) {}

TRenameRun::TRenameRun(TWork Work)
    : thread([this, work = std::move(Work)] {
        TRenameOptions options;
        options.Cancel = &cancel;
        options.Progress = [this](const TRenameProgress& Now) {
          const std::lock_guard lock(mutex);
          progress = Now;
        };
        try {
          TRenameResult done = work(options);
          const std::lock_guard lock(mutex);
          result = std::move(done);
        } catch (...) {
          const std::lock_guard lock(mutex);
          error = std::current_exception();
        }
        finished = true;
      }) {}

TRenameRun::~TRenameRun() {
  RequestCancel();
}

TRenameProgress TRenameRun::Progress() const {
  const std::lock_guard lock(mutex);
  return progress;
}

void TRenameRun::RequestCancel() {
  cancel = true;
}

bool TRenameRun::Finished() const {
  return finished;
}

TRenameResult TRenameRun::Result() {
  if (thread.joinable()) thread.join();
  if (error) std::rethrow_exception(error);
  return result;
}

}  // namespace tessaloom
