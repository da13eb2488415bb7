// The commands on the journals of the runs: undo (--list) and recover (--undo).
#pragma once

#include <string>

namespace tessaloom::cli {

// The kept journals of RunsDir, newest first, as a table.
int ListJournals(const std::string& RunsDir);

// Takes back the last run kept in RunsDir that is left to take back.
int UndoLast(const std::string& RunsDir);

// Finishes the interrupted run of RunsDir, or undoes it when Undo (or when its undo was
// interrupted).
int Recover(const std::string& RunsDir, bool Undo);

}  // namespace tessaloom::cli
