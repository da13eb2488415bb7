// What the platform does alike on every OS, written once over the OS files' own functions.

#include "platform/shared.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "paths.h"
#include "platform/fs.h"
#include "platform/journalfs.h"

namespace tessaloom::platform {

bool ReadWholeFile(const std::string& Path, std::string& Content) {
  std::string none;
  return ReadFileEnds(Path, std::numeric_limits<std::size_t>::max() / 2, Content, none);
}

bool ReadEnds(unsigned long long Length, std::size_t Bytes, const ReadAtFunction& ReadAt,
              std::string& Head, std::string& Tail) {
  Head.clear();
  Tail.clear();
  const auto length = static_cast<std::size_t>(Length);
  if (length <= 2 * Bytes) {
    Head.reserve(length);
    return ReadAt(0, std::numeric_limits<std::size_t>::max(), Head);
  }
  return ReadAt(0, Bytes, Head) && ReadAt(length - Bytes, Bytes, Tail);
}

CopyFaults& InjectedCopyFaults() {
  static CopyFaults faults;
  return faults;
}

bool ChunkWritten(const CopyProgress& Progress, unsigned long long Written) {
  if (InjectedCopyFaults().ChunkCopied) InjectedCopyFaults().ChunkCopied();
  return !Progress || Progress(Written);
}

std::string FindKept(const std::string& Dir, std::string_view Name, const FileState& Was) {
  for (const std::string& entry : ListNames(Dir)) {
    if (!IsKeptName(entry, Name)) continue;
    FileState state;
    const std::string path = Dir + SEP + entry;
    if (GetFileState(path, state) && state.Device == Was.Device && state.Index == Was.Index)
      return path;
  }
  return "";
}

Outcome KeepFile(const std::string& Path, const std::string& KeepDir, Trashed& Where) {
  if (!CreateDir(KeepDir) && !DirectoryExists(KeepDir))
    return {"The folder of kept files could not be made: \"" + KeepDir + "\""};
  const std::string name(FileNameOf(Path));
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string kept = KeepDir + SEP + KeptName(name, attempt);
    std::string reason;
    switch (RenameIfFree(Path, kept, &reason)) {
      case MoveResult::Moved:
        Where = {kept, "", true};
        return {};
      case MoveResult::CopyInstead:
        return {"The folder of kept files lies on another file system"};
      case MoveResult::Failed:
        // Another worker took the name meanwhile: the next one.
        if (FileExists(kept) && FileExists(Path)) continue;
        return {std::move(reason)};
    }
  }
  return {"No free name to keep the replaced file"};
}

std::tm UtcTime(std::time_t Time) {
  using namespace std::chrono;
  const sys_seconds time{seconds{Time}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  std::tm utc{};
  utc.tm_year = static_cast<int>(date.year()) - 1900;
  utc.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  utc.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  utc.tm_hour = static_cast<int>(clock.hours().count());
  utc.tm_min = static_cast<int>(clock.minutes().count());
  utc.tm_sec = static_cast<int>(clock.seconds().count());
  utc.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  utc.tm_yday = static_cast<int>((day - sys_days{date.year() / January / 1}).count());
  return utc;
}

}  // namespace tessaloom::platform
