#pragma once

// What a photo or a video says about itself: the date it was taken, the camera, its size
// in pixels. Read from the file's own bytes (EXIF in JPEG, TIFF and the camera raw files
// built on it, PNG, WebP and HEIC/HEIF; the movie header of MP4/MOV), never by running
// another program, so that both platforms give the same values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessaloom {

// A date and time of day as a clock shows it; no time zone.
struct TStamp {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TStamp&) const = default;
  auto operator<=>(const TStamp&) const = default;
};

// The date a video file gives (seconds since 1970 in UTC) as local time: a photo's own
// date is a local time already.
using TLocalTime = std::function<TStamp(long long UnixSeconds)>;

struct TMediaFacts {
  std::optional<TStamp> Taken;  // EXIF's original date (else digitized); a video's creation
  std::string Camera;           // maker and model, trimmed; the model alone when it names the maker
  std::optional<uint32_t> Width, Height;
  // The file has the form of a known format but a block of it could not be read: what was
  // read before stands.
  bool Damaged = false;
};

// Appends up to Bytes bytes of the file from Offset on to Content, fewer where it ends;
// false when reading failed.
using TReadAt =
    std::function<bool(unsigned long long Offset, std::size_t Bytes, std::string& Content)>;

// The facts of a file of Size bytes read through ReadAt. A file of no known format gives
// none; a damaged or truncated one what could be read, and never more than a bounded
// amount of work.
TMediaFacts ReadMediaFacts(unsigned long long Size, const TReadAt& ReadAt,
                           const TLocalTime& LocalTime);

// "2019:07:14 09:30:00" as EXIF writes it; nothing for a malformed or zero date.
std::optional<TStamp> ParseExifDate(std::string_view Text);

}  // namespace tessaloom
