// The window's directory refresh of the tree fixture: search with mask *.jpg through every
// subdirectory, new names for every entry, the preview filled and painted in a shown
// window (offscreen). Runs in its own process, so its peak memory is the window's own.

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "MX/MXCfgLog.h"
#include "application.h"
#include "bench_fixtures.h"
#include "common.h"
#include "formmain.h"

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
            window.findChild<QTimer*>("TimerFilters")->isActive()) &&
           waited.elapsed() < 5000);
}

void BM_RefreshDirTree(benchmark::State& state) {
  if (!FixtureReady("tree")) {
    state.SkipWithError("fixture 'tree' missing: run bench/fixtures.py");
    return;
  }
  const std::string tree = Fixture("tree");
  const std::string settings = WorkDir("window-settings") + "/";
  fs::remove_all(settings);
  fs::create_directories(settings);

  auto config = std::make_unique<TConfigFile>(settings + "tessaloom.ini");
  Cfg = config.get();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, tree);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*.jpg");
  Cfg->SetAsBool(CONST_INI_LOWERCASE, true);
  Cfg->SetAsBool(CONST_INI_REPLACE_D, true);
  {
    TFormMain form(QtApplication::Instance(), {settings, settings, settings});
    auto& window = dynamic_cast<QWidget&>(form.Window());
    window.show();
    window.findChild<QLineEdit*>("LabeledEditInsert")->setText("%.6d_");
    window.findChild<QCheckBox*>("CheckBoxSubDirs")->setChecked(true);  // a first full refresh
    Settle(window);

    for (auto _ : state) {
      form.RefreshDir(tree);
      QApplication::processEvents();  // paints the new preview
    }

    const auto* preview = window.findChild<QAbstractItemView*>("StringGridInput");
    const std::size_t rows = static_cast<std::size_t>(preview->model()->rowCount());
    char lastNumber[32];
    std::snprintf(lastNumber, sizeof lastNumber, "%06zu_", rows);
    if (form.FnContainer.empty() || rows != form.FnContainer.size() ||
        form.FnContainer.back().OutputFileName.rfind(lastNumber, 0) != 0) {
      state.SkipWithError("the preview does not show every entry's new name");
    }
    state.counters["files"] = static_cast<double>(rows);
    state.counters["peak_MiB"] = PeakMiB();
  }
  Cfg = nullptr;
}

BENCHMARK(BM_RefreshDirTree)->Unit(benchmark::kMillisecond)->UseRealTime();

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
