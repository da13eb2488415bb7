#pragma once

// The facts a name or an output line can ask of a file beyond its name: its dates, and
// what a photo or video says about itself; the placeholders that put them in a text.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mediafacts.h"
#include "search.h"

namespace tessaloom {

// Placeholders of the facts: %(Taken:FORMAT)%, %(Modified:FORMAT)%, %(Created:FORMAT)%,
// where FORMAT is text in which YYYY, YY, MM, DD, hh, mm and ss stand for the fields;
// %(Camera)%, %(Width)%, %(Height)%. Written %(SQL:...)% in an output line, the value
// comes as a complete SQL string literal.
inline constexpr std::string_view CONST_FACT_TAKEN = "Taken";
inline constexpr std::string_view CONST_FACT_MODIFIED = "Modified";
inline constexpr std::string_view CONST_FACT_CREATED = "Created";
inline constexpr std::string_view CONST_FACT_CAMERA = "Camera";
inline constexpr std::string_view CONST_FACT_WIDTH = "Width";
inline constexpr std::string_view CONST_FACT_HEIGHT = "Height";
inline constexpr std::string_view CONST_FACT_SQL = "SQL:";

// The placeholders as the window's tips and the command line's help list them.
inline constexpr std::string_view FactPlaceholdersHelp =
    "%(Taken:FORMAT)% - the date taken (EXIF date of a photo, creation time\n"
    "  of a video), or the modified date where there is none\n"
    "%(Modified:FORMAT)%, %(Created:FORMAT)% - the file's own dates\n"
    "  FORMAT: YYYY YY MM DD hh mm ss stand for the fields\n"
    "  (YYYY-MM-DD_hhmmss); a / makes folders\n"
    "%(Camera)% - maker and model; %(Width)%, %(Height)% - size in pixels";

struct TFileFacts {
  bool Found = false;  // the file could be opened
  unsigned long long Size = 0;
  long long ModifiedNs = 0;
  std::optional<long long> BirthNs;
  bool MediaRead = false;  // Media was asked for
  TMediaFacts Media;
};

// The facts of an entry of the list at hand, or nullptr where they are not read (yet).
using TFactsOf = std::function<const TFileFacts*(const TFilenameContainer&)>;

// The facts of each entry of Files from Facts, which holds them in list order (fewer:
// the others not read). Both must outlive the lookup.
TFactsOf FactsByEntry(const AFilenamesConstainer& Files,
                      const std::vector<std::shared_ptr<const TFileFacts>>& Facts);

// Which facts some texts ask for.
struct TFactsNeeded {
  bool Dates = false;  // modified or created
  bool Media = false;  // taken, camera, size (taken falls back to the modified date)
  bool Any() const { return Dates || Media; }
  TFactsNeeded& operator|=(const TFactsNeeded& Other) {
    Dates |= Other.Dates;
    Media |= Other.Media;
    return *this;
  }
};
TFactsNeeded FactsNeeded(std::string_view Text);

// Reads the facts of the file at Path; with Media its content is read too. Never throws.
TFileFacts ReadFileFacts(const std::string& Path, bool Media);

// How a value came about, for the preview's marks and the command line's report.
enum class TFactNote {
  None,
  TakenFromModified,    // no date taken: the modified date stands in
  CreatedFromModified,  // no creation date kept: the modified date stands in
  NoValue,              // the file gives no such value (none, or damaged)
};

// What Notes says of a value, for the preview and the command line.
const char* FactNoteText(TFactNote Note);

// The note of the first value of Texts that has one, for one file.
TFactNote FactNoteOf(const std::vector<std::string_view>& Texts, const TFileFacts* Facts);

// Which date the first date placeholder of Texts gives for Facts: "taken", "created" or
// "modified" (where the one asked for is missing too); "" when Texts ask for no date.
std::string_view DateUsed(const std::vector<std::string_view>& Texts, const TFileFacts& Facts);

// Text with every fact placeholder filled from Facts (nullptr: not read yet, which gives
// empty values). Value, when given, makes each value's text (a quoted pattern, say),
// SqlValue that of one written %(SQL:...)% (without it that form is left as it
// is); Note, when given, receives the note of the first value that has one. Text outside
// the placeholders is copied as it is. Marks, when given, receives one byte per byte of
// the result: 0 for Text's own, 1 for a value's.
std::string FillFacts(std::string_view Text, const TFileFacts* Facts,
                      const std::function<std::string(std::string)>& Value,
                      const std::function<std::string(std::string)>& SqlValue = nullptr,
                      TFactNote* Note = nullptr, std::string* Marks = nullptr);

// Value with each character a file name cannot hold ("/", NUL, control characters, and on
// Windows <>:"\|?*) replaced by "_": a value read from a file (the camera) never makes a
// directory. A date's FORMAT is typed by the person, and a "/" there does.
std::string SafeFileNameValue(std::string Value);

// The date taken of Facts, or the modified date when it has none; for the list's order.
TStamp TakenOrModified(const TFileFacts& Facts);

// Facts by path, kept for as long as the cache lives: an entry whose size or modified time
// changed is read again. Reads on worker threads; safe to use from several threads.
class TFactsCache {
 public:
  // The facts of each of Files, in list order. Progress(Done) is told from the workers now
  // and then; answering false stops the reading, and the facts not read are then nullptr.
  std::vector<std::shared_ptr<const TFileFacts>> Read(
      const AFilenamesConstainer& Files, TFactsNeeded Needed,
      const std::function<bool(std::size_t Done)>& Progress = nullptr);
  // The same for Count entries, PathOf(I) giving entry I's path.
  std::vector<std::shared_ptr<const TFileFacts>> Read(
      std::size_t Count, const std::function<std::string(std::size_t)>& PathOf, TFactsNeeded Needed,
      const std::function<bool(std::size_t Done)>& Progress = nullptr);

 private:
  std::shared_ptr<const TFileFacts> Get(const std::string& Path, bool Media);

  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const TFileFacts>> kept;
};

}  // namespace tessaloom
