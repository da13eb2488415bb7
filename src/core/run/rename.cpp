/*
 * Takes a rename or copy from its list to the run: the output text becomes a directory prefix, a
 * plan is made, and a refused plan or bad output directory stops it before RunPlan takes the plan
 * over. CheckRenamePlan does only the planning and refusal. KeptFilesNote words the summary line
 * about replaced files afterwards.
 */
#include "rename.h"

#include <algorithm>
#include <utility>

#include "paths.h"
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
  // A cancel set before the start still gets one progress report with the total, and an empty list
  // does not count as cancelled.
  if (Options.Cancel && Options.Cancel->load()) {
    TRenameResult cancelled;
    cancelled.Cancelled = !Files.empty();
    if (Options.Progress) Options.Progress({0, Files.size(), 0, 0, 0});
    return cancelled;
  }
  return RunPlan(Files, outDir, std::move(plan), Options);
}

std::string KeptFilesNote(const std::vector<TKeptFile>& Kept) {
  if (Kept.empty()) return "";
  // Mostly one folder, the run's: named once. Files kept beside their old places (the
  // journal on another volume) are named by the first of them.
  const std::string folder = DirectoryOf(Kept.front().KeptAs);
  const bool oneFolder = std::all_of(Kept.begin(), Kept.end(), [&](const TKeptFile& File) {
    return DirectoryOf(File.KeptAs) == folder;
  });
  const std::string count = Kept.size() == 1 ? "1 replaced file was"
                                             : std::to_string(Kept.size()) + " replaced files were";
  // The folder's last character, its separator, is cut off: "/r/x.kept/" is shown as "/r/x.kept".
  const std::string where = oneFolder
                                ? "in \"" + folder.substr(0, folder.size() - 1) + "\""
                                : "where undo finds them, such as \"" + Kept.front().KeptAs + "\"";
  return count + " kept " + where + ": the trash did not take " +
         (Kept.size() == 1 ? "it" : "them");
}

TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move) {
  TRenameOptions options;
  options.Move = Move;
  return GoRename(Files, OutDirText, options);
}

}  // namespace tessaloom
