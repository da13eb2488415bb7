/*
 * Fills "%(name)%" placeholders with a file's dates and media values, and reads and caches those
 * values by path. FactsNeeded tells which facts a text asks for, TFactsCache loads them on worker
 * threads through ReadFileFacts, and FillFacts puts them into the text. The text walks share
 * ForEachPlaceholder and DateFormat, so they agree on what a placeholder is. File times stay
 * nanoseconds since 1970 until a value is made from them in local time. The cache's map is shared
 * between threads and touched only under its mutex.
 */
#include "filefacts.h"

#include <algorithm>
#include <thread>

#include "paths.h"
#include "platform/fs.h"
#include "platform/journalfs.h"

namespace tessaloom {

namespace {

constexpr std::string_view Open = "%(", Close = ")%";

TStamp StampOf(const std::tm& Time) {
  return {Time.tm_year + 1900, Time.tm_mon + 1, Time.tm_mday,
          Time.tm_hour,        Time.tm_min,     Time.tm_sec};
}

TStamp LocalStamp(long long UnixSeconds) {
  return StampOf(platform::LocalTime(UnixSeconds));
}

// Nanoseconds since 1970 as whole seconds, rounded down also before 1970.
long long Seconds(long long Ns) {
  // Division truncates toward zero, so a negative time is negated, rounded up and negated back: -1
  // gives -1, where plain division would give 0.
  return Ns >= 0 ? Ns / 1'000'000'000 : -((-Ns + 999'999'999) / 1'000'000'000);
}

// Value in decimal, at least Width digits.
void AppendDigits(std::string& Out, int Value, int Width) {
  char digits[16];
  int count = 0;
  unsigned magnitude = Value < 0 ? 0u - static_cast<unsigned>(Value) : static_cast<unsigned>(Value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && count < 15);
  for (int pad = count; pad < Width; ++pad) Out += '0';
  while (count > 0) Out += digits[--count];
}

// Format with YYYY, YY, MM, DD, hh, mm and ss standing for the fields of Stamp.
std::string FormatStamp(const TStamp& Stamp, std::string_view Format) {
  struct TField {
    std::string_view Code;
    int Value, Width;
  };
  // The first match wins, so YYYY stands before YY; the other way round 2024 would come out as
  // "2424". Case tells MM, the month, from mm, the minute.
  const TField fields[] = {{"YYYY", Stamp.Year, 4}, {"YY", Stamp.Year % 100, 2},
                           {"MM", Stamp.Month, 2},  {"DD", Stamp.Day, 2},
                           {"hh", Stamp.Hour, 2},   {"mm", Stamp.Minute, 2},
                           {"ss", Stamp.Second, 2}};
  std::string text;
  text.reserve(Format.size() + 8);
  // One pass over Format; values put in are not scanned again. Codes count inside words too: at
  // minute 5, "Summer" becomes "Su05er".
  for (std::size_t pos = 0; pos < Format.size();) {
    const TField* field = nullptr;
    for (const TField& f : fields)
      if (Format.compare(pos, f.Code.size(), f.Code) == 0) {
        field = &f;
        break;
      }
    if (!field) {
      text += Format[pos++];
    } else {
      AppendDigits(text, field->Value, field->Width);
      pos += field->Code.size();
    }
  }
  return text;
}

// The FORMAT of a placeholder named "Kind:FORMAT", or nothing for another name.
std::optional<std::string_view> DateFormat(std::string_view Name, std::string_view Kind) {
  // The size test keeps Name[Kind.size()] in range. "Taken:" matches with an empty format, while
  // "Taken" alone is no date.
  if (Name.size() > Kind.size() && Name.starts_with(Kind) && Name[Kind.size()] == ':')
    return Name.substr(Kind.size() + 1);
  return std::nullopt;
}

// The value of one placeholder (its text between "%(" and ")%"), or nothing for a name
// that is no fact's.
std::optional<std::string> FactValue(std::string_view Name, const TFileFacts* Facts,
                                     TFactNote& Note) {
  const auto date = [&](std::string_view Kind) { return DateFormat(Name, Kind); };
  const auto modified = [&] { return LocalStamp(Seconds(Facts->ModifiedNs)); };
  if (const auto format = date(CONST_FACT_TAKEN)) {
    // An empty value, unlike nothing, still makes FillFacts take the placeholder out of the text.
    if (!Facts) return "";
    if (Facts->Media.Taken) return FormatStamp(*Facts->Media.Taken, *format);
    Note = TFactNote::TakenFromModified;
    return FormatStamp(modified(), *format);
  }
  if (const auto format = date(CONST_FACT_MODIFIED)) {
    if (!Facts) return "";
    return FormatStamp(modified(), *format);
  }
  if (const auto format = date(CONST_FACT_CREATED)) {
    if (!Facts) return "";
    if (Facts->BirthNs) return FormatStamp(LocalStamp(Seconds(*Facts->BirthNs)), *format);
    Note = TFactNote::CreatedFromModified;
    return FormatStamp(modified(), *format);
  }
  const auto number = [&](const std::optional<uint32_t>& Value) {
    if (Facts && !Value) Note = TFactNote::NoValue;
    return Value ? std::to_string(*Value) : std::string();
  };
  if (Name == CONST_FACT_WIDTH) return number(Facts ? Facts->Media.Width : std::nullopt);
  if (Name == CONST_FACT_HEIGHT) return number(Facts ? Facts->Media.Height : std::nullopt);
  if (Name == CONST_FACT_CAMERA) {
    if (Facts && Facts->Media.Camera.empty()) Note = TFactNote::NoValue;
    return Facts ? SafeFileNameValue(Facts->Media.Camera) : std::string();
  }
  return std::nullopt;
}

// Calls Each(start, end, name) for each "%(name)%" in Text, left to right.
template <class TEach>
void ForEachPlaceholder(std::string_view Text, TEach Each) {
  // Names do not nest: each runs to the first ")%", so "%(a%(Camera)%" gives the one name
  // "a%(Camera". An opening without a close ends the walk.
  for (std::size_t open = Text.find(Open); open != std::string_view::npos;) {
    const std::size_t close = Text.find(Close, open + Open.size());
    if (close == std::string_view::npos) return;
    const std::size_t end = close + Close.size();
    Each(open, end, Text.substr(open + Open.size(), close - open - Open.size()));
    open = Text.find(Open, end);
  }
}

}  // namespace

TFactsNeeded FactsNeeded(std::string_view Text) {
  TFactsNeeded needed;
  ForEachPlaceholder(Text, [&](std::size_t, std::size_t, std::string_view Name) {
    if (Name.starts_with(CONST_FACT_SQL)) Name.remove_prefix(CONST_FACT_SQL.size());
    const auto is = [&](std::string_view Kind) { return DateFormat(Name, Kind).has_value(); };
    if (is(CONST_FACT_MODIFIED) || is(CONST_FACT_CREATED)) needed.Dates = true;
    if (is(CONST_FACT_TAKEN) || Name == CONST_FACT_CAMERA || Name == CONST_FACT_WIDTH ||
        Name == CONST_FACT_HEIGHT)
      needed.Media = true;
  });
  return needed;
}

// The callback reads times.Size while ReadFileWithTimes is still running, so it relies on times
// being filled before the content is offered.
TFileFacts ReadFileFacts(const std::string& Path, bool Media) {
  TFileFacts facts;
  platform::FileTimes times;
  facts.Found = platform::ReadFileWithTimes(
      Path, times,
      Media
          ? std::function<void(const platform::ReadPiece&)>([&](const platform::ReadPiece& ReadAt) {
              facts.Media = ReadMediaFacts(times.Size, ReadAt, LocalStamp);
            })
          : nullptr);
  facts.Size = times.Size;
  facts.ModifiedNs = times.ModifiedNs;
  facts.BirthNs = times.BirthNs;
  facts.MediaRead = Media;
  return facts;
}

// Builds the result in pieces: the text since the last filled placeholder, then the value. A
// placeholder left unfilled does not move copied, so it goes out later with the text around it.
// With a width of 800, "a%(Width)%b" gives "a800b" and Marks 0, 1, 1, 1, 0.
std::string FillFacts(std::string_view Text, const TFileFacts* Facts,
                      const std::function<std::string(std::string)>& Value,
                      const std::function<std::string(std::string)>& SqlValue, TFactNote* Note,
                      std::string* Marks) {
  std::string result;
  if (Marks) Marks->clear();
  std::size_t copied = 0;
  const auto copy = [&](std::string_view Part, char Mark) {
    result += Part;
    if (Marks) Marks->append(Part.size(), Mark);
  };
  ForEachPlaceholder(Text, [&](std::size_t Start, std::size_t End, std::string_view Name) {
    const bool sql = Name.starts_with(CONST_FACT_SQL);
    if (sql && !SqlValue) return;
    if (sql) Name.remove_prefix(CONST_FACT_SQL.size());
    TFactNote note = TFactNote::None;
    std::optional<std::string> value = FactValue(Name, Facts, note);
    if (!value) return;
    // The first note stays, so a caller's Note has to come in as None.
    if (Note && *Note == TFactNote::None) *Note = note;
    copy(Text.substr(copied, Start - copied), 0);
    copy(sql ? SqlValue(std::move(*value)) : Value ? Value(std::move(*value)) : *value, 1);
    copied = End;
  });
  copy(Text.substr(copied), 0);
  return result;
}

const char* FactNoteText(TFactNote Note) {
  switch (Note) {
    case TFactNote::None:
      return "";
    case TFactNote::TakenFromModified:
      return "no date taken: modified date used";
    case TFactNote::CreatedFromModified:
      return "no creation date: modified date used";
    case TFactNote::NoValue:
      return "the file gives no value";
  }
  return "";
}

// Runs FillFacts for its note and drops the text. The SqlValue that changes nothing is there so
// that SQL placeholders are evaluated and can give a note.
TFactNote FactNoteOf(const std::vector<std::string_view>& Texts, const TFileFacts* Facts) {
  TFactNote note = TFactNote::None;
  for (const std::string_view text : Texts) {
    if (note != TFactNote::None) break;
    if (text.find(Open) != std::string_view::npos)
      FillFacts(
          text, Facts, nullptr, [](std::string V) { return V; }, &note);
  }
  return note;
}

TFactsOf FactsByEntry(const AFilenamesConstainer& Files,
                      const std::vector<std::shared_ptr<const TFileFacts>>& Facts) {
  return [&Files, &Facts](const TFilenameContainer& File) -> const TFileFacts* {
    // The index comes from the address, so File has to be an element of Files itself, not a copy.
    const auto entry = static_cast<std::size_t>(&File - Files.data());
    return entry < Facts.size() ? Facts[entry].get() : nullptr;
  };
}

// Follows the same fallbacks as FactValue and has to change with it. The walk cannot be broken
// off, so calls after the first date found return at once.
std::string_view DateUsed(const std::vector<std::string_view>& Texts, const TFileFacts& Facts) {
  std::string_view used;
  for (const std::string_view text : Texts) {
    ForEachPlaceholder(text, [&](std::size_t, std::size_t, std::string_view Name) {
      if (Name.starts_with(CONST_FACT_SQL)) Name.remove_prefix(CONST_FACT_SQL.size());
      if (!used.empty()) return;
      if (DateFormat(Name, CONST_FACT_TAKEN))
        used = Facts.Media.Taken ? "taken" : "modified";
      else if (DateFormat(Name, CONST_FACT_CREATED))
        used = Facts.BirthNs ? "created" : "modified";
      else if (DateFormat(Name, CONST_FACT_MODIFIED))
        used = "modified";
    });
  }
  return used;
}

std::string SafeFileNameValue(std::string Value) {
  constexpr std::string_view windowsOnly = "<>:\"\\|?*";
  for (char& c : Value) {
    // Without the cast, bytes above 0x7F could be negative and pass for control characters,
    // spoiling UTF-8 text.
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (control || IsSeparator(c) || (SEP == '\\' && windowsOnly.find(c) != std::string_view::npos))
      c = '_';
  }
  return Value;
}

TStamp TakenOrModified(const TFileFacts& Facts) {
  return Facts.Media.Taken ? *Facts.Media.Taken : LocalStamp(Seconds(Facts.ModifiedNs));
}

// The mutex is held for the map alone, not for the disk, so workers read in parallel. Two threads
// asking for one new path may both read it; the later store stays, and each keeps its own result.
std::shared_ptr<const TFileFacts> TFactsCache::Get(const std::string& Path, bool Media) {
  std::shared_ptr<const TFileFacts> known;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = kept.find(Path); found != kept.end()) known = found->second;
  }
  // A file seen before is looked at, not read, while its size and modified time stand.
  platform::FileState state;
  // An entry with media serves a request without, but not the other way round. A file that could
  // not be opened is tried again each time.
  if (known && known->Found && (known->MediaRead || !Media) &&
      platform::GetFileState(Path, state) && known->Size == state.Size &&
      known->ModifiedNs == state.ModifiedNs)
    return known;
  auto facts = std::make_shared<const TFileFacts>(ReadFileFacts(Path, Media));
  const std::lock_guard<std::mutex> guard(lock);
  kept[Path] = facts;
  return facts;
}

std::vector<std::shared_ptr<const TFileFacts>> TFactsCache::Read(
    const AFilenamesConstainer& Files, TFactsNeeded Needed,
    const std::function<bool(std::size_t)>& Progress) {
  return Read(
      Files.size(),
      [&](std::size_t I) { return Files[I].InputFileDir + SEP + Files[I].InputFileName; }, Needed,
      Progress);
}

std::vector<std::shared_ptr<const TFileFacts>> TFactsCache::Read(
    std::size_t Count, const std::function<std::string(std::size_t)>& PathOf, TFactsNeeded Needed,
    const std::function<bool(std::size_t)>& Progress) {
  // Sized ahead, so each worker writes to slots of its own and needs no lock. PathOf and Progress
  // may be called from several threads at once.
  std::vector<std::shared_ptr<const TFileFacts>> facts(Count);
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> stopped{false};
  const auto work = [&] {
    for (std::size_t i = next++; i < Count && !stopped; i = next++) {
      // An exception leaving a thread's function would end the program.
      try {
        facts[i] = Get(PathOf(i), Needed.Media);
      } catch (const std::exception&) {
        facts[i] = std::make_shared<const TFileFacts>();  // a file that could not be read
      }
      const std::size_t count = ++done;
      // Each count comes from ++done once, so a single worker reports each multiple of 256;
      // reports may still overlap.
      if (Progress && count % 256 == 0 && !Progress(count)) stopped = true;
    }
  };
  // Reading waits on the disk more than on the processor: a few more threads than cores.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() * 2, 2u, 8u);
  std::vector<std::thread> workers;
  // The calling thread works too, so 8 threads mean 7 started here. An unknown core count, given
  // as 0, is clamped to 2 threads.
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (auto& worker : workers) worker.join();
  // Reports the full count once all have joined: 600 files give 256, 512 and 600.
  if (Progress && !stopped) Progress(done);
  return facts;
}

}  // namespace tessaloom
