#include "rename.h"

#include <utility>

#include "renameplan.h"
#include "renamerun.h"

namespace tessaloom {

void CheckRenamePlan(const AFilenamesConstainer& Files, const std::string& OutDir) {
  ThrowIfRefused(Files, OutDir, MakeRenamePlan(Files, OutDir));
}

TRenameResult GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                       const TRenameOptions& Options) {
  const std::string outDir = DirectoryPrefix(OutDirText);
  std::vector<TPlannedEntry> plan = MakeRenamePlan(Files, outDir);
  ThrowIfRefused(Files, outDir, plan);
  CheckOutputDirectory(outDir);
  if (Options.Cancel && Options.Cancel->load()) {
    TRenameResult cancelled;
    cancelled.Cancelled = !Files.empty();
    if (Options.Progress) Options.Progress({0, Files.size(), 0, 0, 0});
    return cancelled;
  }
  return RunPlan(Files, outDir, std::move(plan), Options);
}

TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move) {
  TRenameOptions options;
  options.Move = Move;
  return GoRename(Files, OutDirText, options);
}

}  // namespace tessaloom
