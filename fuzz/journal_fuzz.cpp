// Parses any bytes as a run journal. Checks that every operation it kept writes back to a
// line that parses into the same operation, and that the per-operation tables line up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "journal.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const TJournal journal = ParseJournal(text);
  const std::size_t count = journal.Ops.size();
  if (journal.Done.size() != count || journal.FailedReason.size() != count ||
      journal.Undone.size() != count)
    std::abort();
  if (!journal.HasHeader && count != 0) std::abort();

  std::string again = JournalHeaderLine(journal.Header) + "\n";
  for (std::size_t i = 0; i < count; ++i) {
    TJournalOp op = journal.Ops[i];
    if (op.Kind == TJournalOpKind::Trash) op.To.clear();  // known once done
    again += JournalOpLine(i, op) + "\n";
  }
  const TJournal reread = ParseJournal(again);
  if (journal.Header.Version <= JournalVersion) {
    if (reread.Ops.size() != count || !reread.Problems.empty()) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
      const TJournalOp &a = journal.Ops[i], &b = reread.Ops[i];
      if (a.Kind != b.Kind || a.From != b.From || a.Before != b.Before ||
          (a.Kind != TJournalOpKind::Trash && a.To != b.To))
        std::abort();
    }
  }
  return 0;
}
