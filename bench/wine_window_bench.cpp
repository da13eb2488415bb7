// The Win32 window's directory refresh of the tree fixture, beside the engine's own search
// and names on the same fixture, and the window's copy of a folder of small files ("Proceed",
// to the end of the run), for bench/wine_window_bench.sh to run under Wine.
//
//   tessaloom_bench_wine_window.exe engine|window TREE REPS
//   tessaloom_bench_wine_window.exe copy FOLDER REPS      (into FOLDER-copy, made anew each time)
//
// Each mode runs in a process of its own, so the peak memory it prints is its own. Prints
// one line: the median seconds of REPS runs (after one unmeasured warm-up run), the peak
// working set in bytes, and the number of entries.

// native.h brings windows.h without its MessageBox macro, which controls.h would meet.
#include "native.h"
// psapi.h after windows.h
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MX/MXCfgLog.h"
#include "application.h"
#include "common.h"
#include "formmain.h"
#include "fresh_settings.h"
#include "layout.h"
#include "namerules.h"

namespace tessaloom::bench {
namespace {

// The same search and names as the window's refresh: mask *.jpg through every
// subdirectory, lower-case, "\d" replaced, a six-digit running number in front.
TNameOptions RefreshOptions() {
  TNameOptions options;
  options.Lowercase = true;
  options.ReplaceD = true;
  options.Prefix = "%.6d_";
  return options;
}

std::size_t EngineRefresh(const std::string& Tree) {
  AFilenamesConstainer files;
  _ReadDir(Tree, &files, "*.jpg", true);
  const TNameOptions options = RefreshOptions();
  for (std::size_t i = 0; i < files.size(); ++i)
    files[i].OutputFileName =
        ShortStr(ApplyFilters(files[i], static_cast<int32_t>(i + 1), options));
  return files.size();
}

// The control of the main window whose own window (or label) shows the caption of the
// layout's control Name.
template <typename T>
T* Control(HWND Main, std::string_view Name) {
  const auto& layout = FormMainLayout();
  const auto design = std::find_if(layout.begin(), layout.end(),
                                   [&](const TControlDesign& d) { return d.Name == Name; });
  if (design == layout.end()) throw std::runtime_error("no control " + std::string(Name));
  struct TSearch {
    std::wstring Caption;
    T* Found = nullptr;
  } search{win32::Wide(design->Caption)};
  EnumChildWindows(
      Main,
      [](HWND Child, LPARAM Param) -> BOOL {
        auto& s = *reinterpret_cast<TSearch*>(Param);
        if (win32::WindowText(Child) != s.Caption) return TRUE;
        s.Found = dynamic_cast<T*>(win32::TNative::Of(Child));
        return !s.Found;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.Found) throw std::runtime_error("control not found: " + std::string(Name));
  return search.Found;
}

std::size_t WindowRefreshes(const std::string& Tree, int Reps, std::vector<double>& Seconds) {
  const TFreshSettings settings(std::filesystem::temp_directory_path().string() +
                                "\\tessaloom-wine-window-bench\\");
  const TProgramDirs& dirs = settings.Dirs();
  Cfg->SetAsString(CONST_INI_DIR_INPUT, Tree);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*.jpg");
  Cfg->SetAsBool(CONST_INI_LOWERCASE, true);
  Cfg->SetAsBool(CONST_INI_REPLACE_D, true);
  win32::TWin32Application app;
  std::size_t rows = 0;
  {
    TFormMain form(app, dirs);
    form.Window().SetVisible(true);
    const HWND main = dynamic_cast<win32::TNative&>(form.Window()).Handle();
    Control<TEdit>(main, "LabeledEditInsert")->SetText("%.6d_");
    Control<TCheckBox>(main, "CheckBoxSubDirs")->SetChecked(true);  // a first full refresh
    // The debounce timers fire and the first refresh is painted.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settled) {
      app.ProcessMessages();
      Sleep(10);
    }
    for (int rep = 0; rep <= Reps; ++rep) {
      const auto start = std::chrono::steady_clock::now();
      form.RefreshDir(Tree);
      app.ProcessMessages();  // paints the new preview
      UpdateWindow(main);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (rep > 0) Seconds.push_back(took.count());
    }
    rows = form.FnContainer.size();
    char lastNumber[32];
    std::snprintf(lastNumber, sizeof lastNumber, "%06zu_", rows);
    if (rows == 0 || form.FnContainer.Output(form.FnContainer.size() - 1).rfind(lastNumber, 0) != 0)
      throw std::runtime_error("the preview does not show every entry's new name");
  }
  return rows;
}

// Copies Folder's files into Folder + "-copy" from the window, Reps times after one
// unmeasured run: from the click on "Proceed" to the end of the run, the output directory
// and the journals removed before each.
std::size_t WindowCopies(const std::string& Folder, int Reps, std::vector<double>& Seconds) {
  const TFreshSettings settings(std::filesystem::temp_directory_path().string() +
                                "\\tessaloom-wine-copy-bench\\");
  const TProgramDirs& dirs = settings.Dirs();
  const std::string out = Folder + "-copy";
  Cfg->SetAsString(CONST_INI_DIR_INPUT, Folder);
  Cfg->SetAsString(CONST_INI_DIR_OUTPUT, out);
  Cfg->SetAsString(CONST_INI_FILE_MASK, "*");
  win32::TWin32Application app;
  std::size_t copied = 0;
  {
    TFormMain form(app, dirs);
    form.Window().SetVisible(true);
    for (int rep = 0; rep <= Reps; ++rep) {
      std::filesystem::remove_all(out);
      std::filesystem::remove_all(dirs.SettingsDir + "runs");
      form.RefreshDir(Folder);
      app.ProcessMessages();
      const auto start = std::chrono::steady_clock::now();
      form.BitBtnRenameClick();
      // As the message loop waits: for the next message (the run's timer), not polling.
      while (form.Running() || form.Naming()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        app.ProcessMessages();
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (rep > 0) Seconds.push_back(took.count());
      copied = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(out),
                                                      std::filesystem::directory_iterator()));
      if (copied != form.FnContainer.size())
        throw std::runtime_error("the run copied " + std::to_string(copied) + " of " +
                                 std::to_string(form.FnContainer.size()) + " files");
    }
  }
  std::filesystem::remove_all(out);
  return copied;
}

}  // namespace
}  // namespace tessaloom::bench

int main(int argc, char** argv) {
  using namespace tessaloom::bench;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s engine|window|copy FOLDER REPS\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], tree = argv[2];
  const int reps = std::max(1, std::atoi(argv[3]));
  try {
    std::vector<double> seconds;
    std::size_t entries = 0;
    if (mode == "engine") {
      for (int rep = 0; rep <= reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        entries = EngineRefresh(tree);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (rep > 0) seconds.push_back(took.count());
      }
    } else if (mode == "window") {
      entries = WindowRefreshes(tree, reps, seconds);
    } else if (mode == "copy") {
      entries = WindowCopies(tree, reps, seconds);
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
    std::sort(seconds.begin(), seconds.end());
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%.6f %zu %zu\n", seconds[seconds.size() / 2],
                static_cast<std::size_t>(memory.PeakWorkingSetSize), entries);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
