// tessaloom_bench_launch RESULT_FILE PROGRAM [ARGS...]
//
// Runs PROGRAM and writes "<seconds> <peak KiB>" to RESULT_FILE. A child's ru_maxrss
// starts at the resident size of the process that forked it, so measuring from a large
// parent (a Python driver) would add the parent's size to every figure; forking from this
// small launcher keeps that floor near a megabyte for ours and the peers' alike.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RESULT_FILE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) return 2;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  std::FILE* result = std::fopen(argv[1], "w");
  if (!result) return 2;
  std::fprintf(result, "%.9f %ld\n", seconds.count(), usage.ru_maxrss);
  std::fclose(result);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
