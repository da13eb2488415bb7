#pragma once

// Where the benchmarks find the trees bench/fixtures.py builds, and the small helpers
// every benchmark program shares.

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessaloom::bench {

// $TESSALOOM_BENCH_DIR, else $TMPDIR/tessaloom-bench, as bench/fixtures.py computes it.
inline std::string BenchRoot() {
  if (const char* root = std::getenv("TESSALOOM_BENCH_DIR"); root && *root) return root;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaloom-bench";
}

inline std::string Fixture(const std::string& name) {
  return BenchRoot() + "/fixtures/" + name;
}

// Scratch space on the same file system as the fixtures, so a move there is a rename.
inline std::string WorkDir(const std::string& name) {
  return BenchRoot() + "/work/" + name;
}

inline bool FixtureReady(const std::string& name) {
  return std::filesystem::exists(BenchRoot() + "/fixtures/." + name + ".done");
}

// The process's peak resident set so far, in MiB.
inline double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tessaloom::bench
