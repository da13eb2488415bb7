// Engine benchmarks over the trees of bench/fixtures.py. bench/run runs each one in its
// own process (so its peak memory is its own) and sets it beside its peer tool.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_fixtures.h"
#include "common.h"
#include "namerules.h"
#include "rename.h"
#include "renameorder.h"
#include "renameplan.h"
#include "undo.h"

namespace tessaloom::bench {
namespace {

namespace fs = std::filesystem;

void ReportPeak(benchmark::State& state) {
  state.counters["peak_MiB"] = PeakMiB();
}

bool NeedFixture(benchmark::State& state, const std::string& name) {
  if (FixtureReady(name)) return true;
  state.SkipWithError(("fixture '" + name + "' missing: run bench/fixtures.py").c_str());
  return false;
}

AFilenamesConstainer ReadAll(const std::string& dir, const std::string& mask, bool subDirs) {
  AFilenamesConstainer files;
  _ReadDir(dir, &files, mask, subDirs);
  return files;
}

// Each file keeps its name at the target.
AFilenamesConstainer KeepNames(AFilenamesConstainer files) {
  for (auto& file : files) file.OutputFileName = file.InputFileName;
  return files;
}

// ---- directory search -----------------------------------------------------------------

// Measures the search alone: dropping the previous list is left out.
void SearchBench(benchmark::State& state, const std::string& fixture, bool subDirs) {
  if (!NeedFixture(state, fixture)) return;
  const std::string dir = Fixture(fixture);
  AFilenamesConstainer files = ReadAll(dir, "*.jpg", subDirs);  // warms the cache
  for (auto _ : state) {
    state.PauseTiming();
    files = AFilenamesConstainer();
    state.ResumeTiming();
    _ReadDir(dir, &files, "*.jpg", subDirs);
  }
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

void BM_ReadDirTree(benchmark::State& state) {
  SearchBench(state, "tree", true);
}
void BM_ReadDirFlat(benchmark::State& state) {
  SearchBench(state, "flat", false);
}

// ---- name computation -----------------------------------------------------------------

// Lower-case, three rules, and a six-digit running number in front, the way the peer's
// expression computes it: IMG_000123.JPG -> 000042_holiday-000123.jpg.
TNameOptions HolidayOptions() {
  TNameOptions options;
  options.Lowercase = true;
  options.ReplaceD = true;
  options.Prefix = "%.6d_";
  options.Rules = {{"img_", "holiday_"}, {".jpeg", ".jpg"}, {"_", "-"}};
  return options;
}

// What the window's name refresh does for every entry.
void ComputeNames(AFilenamesConstainer& files, const TNameOptions& options) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].OutputFileName =
        ShortStr(ApplyFilters(files[i], static_cast<int32_t>(i + 1), options));
  }
}

// Three pattern rules with groups, title case and a lower-case extension:
// IMG_000123.JPG -> Holiday 000-123.jpg.
TNameOptions PatternOptions() {
  TNameOptions options;
  options.Regex = true;
  options.Rules = {
      {"^IMG_(\\d+)", "holiday $1"}, {"(\\d{3})(\\d{3})", "$1-$2"}, {"\\.jpe?g$", ".jpg"}};
  options.NameCase = TNameCase::Title;
  options.ExtensionCase = TExtensionCase::Lower;
  CompileRules(options);
  return options;
}

void BM_ApplyPatterns(benchmark::State& state) {
  if (!NeedFixture(state, "flat")) return;
  AFilenamesConstainer files = ReadAll(Fixture("flat"), "*", false);
  const TNameOptions options = PatternOptions();
  for (auto _ : state) ComputeNames(files, options);
  const auto holiday = std::count_if(files.begin(), files.end(), [](const auto& File) {
    return File.OutputFileName.rfind("Holiday ", 0) == 0 && File.OutputFileName[11] == '-';
  });
  if (files.size() != 100'000 || holiday < 80'000)
    state.SkipWithError(("unexpected names, last: " + files.back().OutputFileName).c_str());
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

// The list in natural order, as the window sorts it before naming.
void BM_NaturalSort(benchmark::State& state) {
  if (!NeedFixture(state, "flat")) return;
  const AFilenamesConstainer found = ReadAll(Fixture("flat"), "*", false);
  for (auto _ : state) {
    state.PauseTiming();
    AFilenamesConstainer files = found;
    state.ResumeTiming();
    SortEntries(files, TListOrder::Natural);
    benchmark::DoNotOptimize(files.data());
  }
  ReportPeak(state);
}

void BM_ApplyFilters(benchmark::State& state) {
  if (!NeedFixture(state, "flat")) return;
  AFilenamesConstainer files = ReadAll(Fixture("flat"), "*", false);
  const TNameOptions options = HolidayOptions();
  for (auto _ : state) ComputeNames(files, options);
  // A wrong name would make the comparison meaningless.
  const std::string last = files.back().OutputFileName;
  if (files.size() != 100'000 || last.rfind("100000_", 0) != 0 ||
      last.find('%') != std::string::npos) {
    state.SkipWithError(("unexpected names, last: " + last).c_str());
  }
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

// The guard before a run renames all the files of a fixture in place: every target lies
// beside the sources, so both of its checks look at every entry.
void PlanGuardBench(benchmark::State& state, const std::string& fixture) {
  if (!NeedFixture(state, fixture)) return;
  const std::string dir = Fixture(fixture);
  AFilenamesConstainer files = ReadAll(dir, "*", false);
  ComputeNames(files, HolidayOptions());
  for (auto _ : state) CheckRenamePlan(files, dir + SEP);
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

void BM_CheckRenamePlan(benchmark::State& state) {
  PlanGuardBench(state, "flat");
}
void BM_CheckRenamePlanMillion(benchmark::State& state) {
  PlanGuardBench(state, "million");
}

// The plan of a run that renumbers all 100,000 files in place, each taking the next one's
// name: the guard, then the order of one chain through every file.
void BM_InPlacePlan(benchmark::State& state) {
  if (!NeedFixture(state, "flat")) return;
  const std::string dir = Fixture("flat");
  AFilenamesConstainer files = KeepNames(ReadAll(dir, "*", false));
  for (std::size_t i = 0; i + 1 < files.size(); ++i)
    files[i].OutputFileName = files[i + 1].InputFileName;
  files.back().OutputFileName = "renumbered-last";
  for (auto _ : state) {
    const std::vector<TPlannedEntry> plan = MakeRenamePlan(files, dir + SEP);
    std::vector<std::size_t> waitsFor(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) waitsFor[i] = plan[i].WaitsFor();
    benchmark::DoNotOptimize(OrderInPlace(waitsFor));
  }
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

// ---- copy and move --------------------------------------------------------------------

// The run as a window or the command line makes it: a progress callback attached (it keeps
// the latest report, as a window's snapshot does), or none.
TRenameSummary Run(const AFilenamesConstainer& files, const std::string& out, bool move,
                   bool withProgress, const std::string& runsDir = {}) {
  TRenameOptions options;
  options.Move = move;
  options.RunsDir = runsDir;
  TRenameProgress latest;
  if (withProgress) options.Progress = [&](const TRenameProgress& now) { latest = now; };
  const TRenameResult result = GoRename(files, out, options);
  benchmark::DoNotOptimize(latest);
  return result;
}

// Runs GoRename from a fresh state each time: Reset (untimed) removes what the last run
// made and flushes it, so no run pays for the previous run's write-back. The first run
// only warms the cache.
template <typename ResetFn>
void RunBench(benchmark::State& state, const AFilenamesConstainer& files, const std::string& out,
              bool move, ResetFn reset, bool withProgress = true, const std::string& runsDir = {}) {
  reset();
  Run(files, out, move, withProgress, runsDir);
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    ::sync();
    state.ResumeTiming();
    const TRenameSummary summary = Run(files, out, move, withProgress, runsDir);
    if (summary.Copied != files.size() || summary.Failed != 0) {
      state.SkipWithError("not every file reached its target");
      break;
    }
  }
  reset();
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

void CopyBench(benchmark::State& state, const std::string& fixture, bool withProgress = true) {
  if (!NeedFixture(state, fixture)) return;
  const AFilenamesConstainer files = KeepNames(ReadAll(Fixture(fixture), "*", false));
  const std::string out = WorkDir("copy-" + fixture);
  RunBench(
      state, files, out, false, [&] { fs::remove_all(out); }, withProgress);
}

void BM_CopyBig(benchmark::State& state) {
  CopyBench(state, "big");
}
void BM_CopySmall(benchmark::State& state) {
  CopyBench(state, "small");
}
// The same run without a progress callback, to weigh what reporting costs.
void BM_CopySmallNoProgress(benchmark::State& state) {
  CopyBench(state, "small", false);
}

// A hard-linked twin of small to move, so the fixture itself never moves.
struct MoveFixture {
  const std::string from = WorkDir("move-src"), out = WorkDir("move-dst");
  void Reset() const {
    fs::remove_all(out);
    fs::remove_all(from);
    fs::create_directories(from);
    for (const auto& entry : fs::directory_iterator(Fixture("small")))
      fs::create_hard_link(entry.path(), from + "/" + entry.path().filename().string());
  }
};

// The move as the window and the command line make it with a journal (runsDir), or not.
void MoveBench(benchmark::State& state, const std::string& runsDir) {
  if (!NeedFixture(state, "small")) return;
  const MoveFixture fixture;
  fixture.Reset();
  const AFilenamesConstainer files = KeepNames(ReadAll(fixture.from, "*", false));
  RunBench(
      state, files, fixture.out, true, [&] { fixture.Reset(); }, true, runsDir);
  fs::remove_all(fixture.from);
}

void BM_MoveSmall(benchmark::State& state) {
  MoveBench(state, {});
}
void BM_MoveSmallJournaled(benchmark::State& state) {
  const std::string runs = WorkDir("runs") + "/";
  MoveBench(state, runs);
  fs::remove_all(runs);
}

// Undoes the journaled move of small: every file moved back to its source.
void BM_UndoMoveSmall(benchmark::State& state) {
  if (!NeedFixture(state, "small")) return;
  const MoveFixture fixture;
  const std::string runs = WorkDir("runs") + "/";
  fixture.Reset();
  const AFilenamesConstainer files = KeepNames(ReadAll(fixture.from, "*", false));
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Reset();
    Run(files, fixture.out, true, false, runs);
    const auto last = LastRun(runs);
    ::sync();
    state.ResumeTiming();
    const TRenameResult undone = UndoRun(last->JournalPath, {});
    if (undone.Copied != files.size() || !undone.Failures.empty()) {
      state.SkipWithError("not every file went back");
      break;
    }
  }
  fs::remove_all(fixture.from);
  fs::remove_all(fixture.out);
  fs::remove_all(runs);
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
}

// The memory a run needs beyond its list: one copy of a fixture of empty files, measured in
// a process that has made no run before.
void RunPeakBench(benchmark::State& state, const std::string& fixture) {
  if (!NeedFixture(state, fixture)) return;
  const AFilenamesConstainer files = KeepNames(ReadAll(Fixture(fixture), "*", false));
  const std::string out = WorkDir("copy-" + fixture);
  fs::remove_all(out);
  const double before = PeakMiB();
  for (auto _ : state) {
    if (Run(files, out, false, true).Copied != files.size())
      state.SkipWithError("not every file reached its target");
  }
  state.counters["run_MiB"] = PeakMiB() - before;
  state.counters["files"] = static_cast<double>(files.size());
  ReportPeak(state);
  fs::remove_all(out);
}

void BM_RunPeak(benchmark::State& state) {
  RunPeakBench(state, "flat");
}
void BM_RunPeakMillion(benchmark::State& state) {
  RunPeakBench(state, "million");
}

BENCHMARK(BM_ReadDirTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDirFlat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyFilters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyPatterns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckRenamePlan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckRenamePlanMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CopySmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CopySmallNoProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MoveSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MoveSmallJournaled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UndoMoveSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_InPlacePlan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunPeakMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RunPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tessaloom::bench

BENCHMARK_MAIN();
