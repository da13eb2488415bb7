// Reads any bytes as a photo or a video. Every read must stay inside the file, and the
// reader must end: a date it gives is a valid one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mediafacts.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string content(reinterpret_cast<const char*>(Data), Size);
  std::size_t reads = 0;
  const TMediaFacts facts = ReadMediaFacts(
      Size,
      [&](unsigned long long Offset, std::size_t Bytes, std::string& Out) {
        if (Offset > Size || Bytes > Size - Offset) std::abort();  // asked beyond the end
        if (++reads > 100000) std::abort();                          // no end in sight
        Out.append(content, Offset, Bytes);
        return true;
      },
      [](long long Seconds) { return TStamp{1970, 1, 1, 0, 0, static_cast<int>(Seconds % 60)}; });
  if (facts.Taken && (facts.Taken->Month < 1 || facts.Taken->Month > 12)) std::abort();
  return 0;
}
