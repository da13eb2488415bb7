// The window's directory refresh of the tree fixture: search with mask *.jpg through every
// subdirectory, new names for every entry, the preview filled and painted in a shown
// window (offscreen); and a copy run of the small fixture started from the window with
// "Proceed". Runs in its own process, so its peak memory is the window's own.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "application.h"
#include "bench_fixtures.h"
#include "fresh_settings.h"
#include "common.h"
#include "formmain.h"
#include "undo.h"

namespace tessaloom::bench {
namespace {

namespace fs = std::filesystem;

// Lets the window handle what is pending, until its debounce timers are idle too.
void Settle(QWidget& window) {
  QElapsedTimer waited;
  waited.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  } while ((window.findChild<QTimer*>("TimerMask")->isActive() ||
            window.findChild<QTimer*>("TimerFilters")->isActive() ||
            window.findChild<QTimer*>("TimerNames")->isActive()) &&
           waited.elapsed() < 5000);
}

void BM_RefreshDirTree(benchmark::State& state) {
  if (!FixtureReady("tree")) {
    state.SkipWithError("fixture 'tree' missing: run bench/fixtures.py");
    return;
  }
  const std::string tree = Fixture("tree");
  const TFreshSettings settings(WorkDir("window-settings") + "/");
  const TProgramDirs& dirs = settings.Dirs();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, tree);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*.jpg");
  Cfg->SetAsBool(CONST_INI_LOWERCASE, true);
  Cfg->SetAsBool(CONST_INI_REPLACE_D, true);
  {
    TFormMain form(QtApplication::Instance(), dirs);
    auto& window = dynamic_cast<QWidget&>(form.Window());
    window.show();
    window.findChild<QLineEdit*>("LabeledEditInsert")->setText("%.6d_");
    window.findChild<QCheckBox*>("CheckBoxSubDirs")->setChecked(true);  // a first full refresh
    Settle(window);

    const auto* names = window.findChild<QTimer*>("TimerNames");
    for (auto _ : state) {
      form.RefreshDir(tree);
      // A list this long is named beside the window: the preview is whole once it is.
      while (names->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      QApplication::processEvents();  // paints the new preview
    }

    const auto* preview = window.findChild<QAbstractItemView*>("StringGridInput");
    const std::size_t rows = static_cast<std::size_t>(preview->model()->rowCount());
    char lastNumber[32];
    std::snprintf(lastNumber, sizeof lastNumber, "%06zu_", rows);
    if (form.FnContainer.empty() || rows != form.FnContainer.size() ||
        form.FnContainer.Output(form.FnContainer.size() - 1).rfind(lastNumber, 0) != 0) {
      state.SkipWithError("the preview does not show every entry's new name");
    }
    state.counters["files"] = static_cast<double>(rows);
    state.counters["peak_MiB"] = PeakMiB();
  }
}

// A 10 ms timer that ticks while the event loop runs: Longest is the longest time between
// two ticks, the longest the window could not answer an event (10 ms of it the period).
class TEventGapProbe {
 public:
  TEventGapProbe() {
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    clock.start();
    lastTick = 0;
    probe.start(10);
  }
  void Stop() {
    probe.stop();
    Tick();
  }
  qint64 Longest = 0;

 private:
  void Tick() {
    Longest = std::max(Longest, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
  }
  QElapsedTimer clock;
  qint64 lastTick = 0;
  QTimer probe;
};

// Copies the 20,000 files of small with "Proceed" and runs the event loop until the window
// has taken the run's result (it then searches the input directory again); gap_ms is the
// longest the window could not answer an event (TEventGapProbe).
void BM_RunFromWindow(benchmark::State& state) {
  if (!FixtureReady("small")) {
    state.SkipWithError("fixture 'small' missing: run bench/fixtures.py");
    return;
  }
  const std::string small = Fixture("small"), out = WorkDir("window-run-out");
  const TFreshSettings settings(WorkDir("window-run-settings") + "/");
  const TProgramDirs& dirs = settings.Dirs();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, small);
  Cfg->SetAsString(CONST_INI_DIR_OUTPUT, out);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*");
  {
    TFormMain form(QtApplication::Instance(), dirs);
    auto& window = dynamic_cast<QWidget&>(form.Window());
    window.show();
    form.RefreshDir(small);
    Settle(window);
    auto* proceed = window.findChild<QAbstractButton*>("BitBtnRename");

    TEventGapProbe gap;
    // Each run finds no output and no journal of an earlier one.
    const auto reset = [&] {
      fs::remove_all(out);
      fs::remove_all(RunsDirectory(dirs.SettingsDir));
      ::sync();
    };
    const auto runOnce = [&] {
      gap.Start();
      proceed->click();
      while (form.Running() || form.Naming())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      gap.Stop();
    };

    reset();
    runOnce();  // warms the cache
    gap.Longest = 0;
    std::size_t copied = 0;
    for (auto _ : state) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
      runOnce();
      state.PauseTiming();
      copied = static_cast<std::size_t>(
          std::distance(fs::directory_iterator(out), fs::directory_iterator()));
      state.ResumeTiming();
    }
    if (form.FnContainer.size() != 20'000 || copied != form.FnContainer.size())
      state.SkipWithError("the run did not copy every file of small");
    reset();
    state.counters["files"] = static_cast<double>(copied);
    state.counters["gap_ms"] = static_cast<double>(gap.Longest);
    state.counters["peak_MiB"] = PeakMiB();
  }
}

// Opens the window on the 20,000 photos of photos with their dates taken in the names, and
// runs the event loop until the dates are read and the names made; gap_ms as in
// BM_RunFromWindow.
void BM_ReadDatesFromWindow(benchmark::State& state) {
  if (!FixtureReady("photos")) {
    state.SkipWithError("fixture 'photos' missing: run bench/fixtures.py");
    return;
  }
  const std::string photos = Fixture("photos");
  const TFreshSettings settings(WorkDir("window-dates-settings") + "/");
  const TProgramDirs& dirs = settings.Dirs();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, photos);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*.jpg");
  Cfg->SetAsString(CONST_INI_PREFIX, "%(Taken:YYYY-MM-DD)%_");
  TEventGapProbe gap;
  std::string lastName;
  std::size_t files = 0;
  for (auto _ : state) {
    // A window of its own each time, and so a cache of its own: every date is read.
    TFormMain form(QtApplication::Instance(), dirs);
    auto& window = dynamic_cast<QWidget&>(form.Window());
    gap.Start();
    window.show();
    const auto* reading = window.findChild<QTimer*>("TimerFacts");
    while (reading->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    gap.Stop();
    files = form.FnContainer.size();
    lastName = files ? form.FnContainer.Output(form.FnContainer.size() - 1) : "";
  }
  // Each name starts with its photo's date: "2006-10-20_IMG_....jpg".
  if (files != 20'000 || lastName.size() < 11 || lastName[4] != '-' || lastName[10] != '_')
    state.SkipWithError(("the dates did not reach the names: " + lastName).c_str());
  state.counters["files"] = static_cast<double>(files);
  state.counters["gap_ms"] = static_cast<double>(gap.Longest);
  state.counters["peak_MiB"] = PeakMiB();
}

// The window started on the million fixture, as a person starts it: from the form's
// construction to a full list on screen; then a rule edited, and the list named again.
// start_ms and edit_ms are the two times (the edit's without the wait for typing to stop),
// gap_ms the longest gap between window events while the edit's refresh works.
void BM_MillionFromWindow(benchmark::State& state) {
  if (!FixtureReady("million")) {
    state.SkipWithError("fixture 'million' missing: run bench/fixtures.py");
    return;
  }
  const TFreshSettings settings(WorkDir("window-settings-million") + "/");
  const TProgramDirs& dirs = settings.Dirs();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, Fixture("million"));
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*.jpg");
  Cfg->SetAsBool(CONST_INI_LOWERCASE, true);
  Cfg->SetAsBool(CONST_INI_REPLACE_D, true);
  Cfg->SetAsString(CONST_INI_PREFIX, "%.7d_");
  double startMs = 0, editMs = 0;
  qint64 gap = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TFormMain form(QtApplication::Instance(), dirs);
    auto& window = dynamic_cast<QWidget&>(form.Window());
    window.show();
    const auto* names = window.findChild<QTimer*>("TimerNames");
    while (names->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();  // paints the list
    startMs = static_cast<double>(clock.elapsed());
    Settle(window);  // the restored mask's own refresh, 300 ms on

    TEventGapProbe probe;
    probe.Start();
    clock.restart();
    window.findChild<QLineEdit*>("LabeledEditInsert")->setText("%.7d-");
    Settle(window);
    // Less the time the window waits for typing to stop before it names anything.
    editMs = static_cast<double>(clock.elapsed() -
                                 window.findChild<QTimer*>("TimerFilters")->interval());
    probe.Stop();
    gap = probe.Longest;
    rows = form.FnContainer.size();
    if (rows == 0 || form.FnContainer.Output(rows - 1).find('-') != 7)
      state.SkipWithError("the edit did not reach every name");
  }
  state.counters["start_ms"] = startMs;
  state.counters["edit_ms"] = editMs;
  state.counters["gap_ms"] = static_cast<double>(gap);
  state.counters["files"] = static_cast<double>(rows);
}

BENCHMARK(BM_RefreshDirTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunFromWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadDatesFromWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MillionFromWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tessaloom::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tessaloom::QtApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
