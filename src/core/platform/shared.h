#pragma once

// Helpers of the platform sources of every OS, written once (names.cpp, shared.cpp): the
// name rules the OS files make their files by, and what needs nothing of the OS. Not
// part of the platform's interface.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace tessaloom::platform {

// The id of the running process (each OS file gives it), which names made apart from
// other processes carry.
unsigned long long ProcessId();

// ---- names (names.cpp) -----------------------------------------------------------------

// A new name for a hidden temporary file: different from every other this process makes,
// and, almost surely, from those of another process. IsTemporaryName knows it.
std::string NewTemporaryName();

// A new name for the hidden file that probes a directory's letter-case rule, also one
// IsTemporaryName knows: a probe left behind is cleared with the copies.
std::string NewCaseProbeName();

// Name with the letter case of its first ASCII letter turned; Name itself when it has none.
std::string OtherSpelling(std::string Name);

// Of the names of a directory, the first whose other spelling (OtherSpelling) is not among
// them: looked up under that spelling, it tells the directory's letter-case rule. Null
// when there is none.
const std::string* NameWithoutOtherSpelling(const std::vector<std::string>& Names);

// The name that a file called Name gets in a trash or a directory of kept files at the
// Attempt-th try for a free one: Name, then Name.2, Name.3 and so on.
std::string KeptName(std::string_view Name, int Attempt);

// Whether Entry is a name KeptName gives Name.
bool IsKeptName(std::string_view Entry, std::string_view Name);

// ---- what needs nothing of the OS (shared.cpp) --------------------------------------------

// Appends up to Bytes bytes of a file from Offset on to Content, fewer where it ends; false
// when reading failed.
using ReadAtFunction =
    std::function<bool(unsigned long long Offset, std::size_t Bytes, std::string& Content)>;

// The ends of a file of Length bytes as ReadFileEnds gives them, read through ReadAt; false
// when a read failed.
bool ReadEnds(unsigned long long Length, std::size_t Bytes, const ReadAtFunction& ReadAt,
              std::string& Head, std::string& Tail);

// Tells the injected fault (CopyFaults::ChunkCopied), then Progress, that a copy has
// written Written bytes; false when Progress answers stop.
bool ChunkWritten(const CopyProgress& Progress, unsigned long long Written);

// The entry of Dir that is the file Was (its device and index) under a name KeptName gives
// Name; empty when there is none.
std::string FindKept(const std::string& Dir, std::string_view Name, const FileState& Was);

}  // namespace tessaloom::platform
