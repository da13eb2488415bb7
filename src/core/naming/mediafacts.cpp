/*
 * Finds the pixel size, camera and time taken of a picture or movie through a callback that reads
 * pieces of at most 1 MiB. ReadMediaFacts picks a reader by the first 12 bytes, and that reader
 * walks the file's segments, chunks or boxes, filling one TMediaFacts passed by reference. EXIF
 * data from JPEG, PNG, WebP and HEIF goes through ReadExifBlock to ReadTiff, which also serves
 * plain TIFF files. ReadTiff keeps a size already present, so the order in which a reader finds
 * things decides which size wins. Broken structure sets Damaged, and the facts found until then
 * stay.
 */
#include "mediafacts.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ascii.h"

namespace tessaloom {

namespace {

// The most any one block is read: an EXIF block is at most 64 KiB in a JPEG; a TIFF's
// directories lie near its start.
constexpr std::size_t MaxBlock = 1 << 20;
// How many boxes, chunks or segments a file may have before the reader gives up on it: a
// crafted file cannot make it loop.
constexpr int MaxSteps = 4096;
// Seconds from 1904-01-01, where a movie header counts from, to 1970-01-01.
constexpr long long MovieEpoch = 2082844800;

// Each byte passes through unsigned char because a plain char may be negative and would smear its
// sign over the high bits. Bytes 04 38 give 1080. None of these number readers checks bounds: the
// caller must know that the bytes exist.
uint32_t Big16(std::string_view B, std::size_t At) {
  return static_cast<uint32_t>(static_cast<unsigned char>(B[At]) << 8 |
                               static_cast<unsigned char>(B[At + 1]));
}

uint32_t Big32(std::string_view B, std::size_t At) {
  return Big16(B, At) << 16 | Big16(B, At + 2);
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Big64(std::string_view B, std::size_t At) {
  return static_cast<uint64_t>(Big32(B, At)) << 32 | Big32(B, At + 4);
}

uint32_t Little16(std::string_view B, std::size_t At) {
  return static_cast<uint32_t>(static_cast<unsigned char>(B[At]) |
                               static_cast<unsigned char>(B[At + 1]) << 8);
}

uint32_t Little32(std::string_view B, std::size_t At) {
  return Little16(B, At) | Little16(B, At + 2) << 16;
}

uint32_t Little24(std::string_view B, std::size_t At) {
  return Little16(B, At) | static_cast<uint32_t>(static_cast<unsigned char>(B[At + 2])) << 16;
}

// The file, read in the pieces a format asks for.
class TFile {
 public:
  // Keeps a reference to the callback, so ReadAt must outlive this object.
  TFile(unsigned long long Size, const TReadAt& ReadAt) : size(Size), readAt(ReadAt) {}

  unsigned long long Size() const { return size; }

  // Bytes bytes from Offset, all of them, or false.
  bool Read(unsigned long long Offset, std::size_t Bytes, std::string& Out) const {
    Out.clear();
    // The order matters: Offset is known not to pass size before it is subtracted, so the
    // difference cannot wrap. With size 100 and Offset 96, a request for 8 bytes fails because
    // only 4 remain.
    if (Bytes > MaxBlock || Offset > size || Bytes > size - Offset) return false;
    // A short read counts as a failure, so after true a caller may index all the bytes it asked
    // for.
    return readAt(Offset, Bytes, Out) && Out.size() == Bytes;
  }

 private:
  unsigned long long size;
  const TReadAt& readAt;
};

// Cuts at the first NUL, then strips spaces and control characters from both ends: "ABC \0xy"
// becomes "ABC". Bytes above 127 are compared as unsigned and so are kept.
std::string Trimmed(std::string_view Text) {
  const std::size_t end = Text.find('\0');
  if (end != std::string_view::npos) Text = Text.substr(0, end);
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return std::string(Text);
}

bool StartsWithNoCase(std::string_view Text, std::string_view Start) {
  if (Start.size() > Text.size()) return false;
  for (std::size_t i = 0; i < Start.size(); ++i)
    if (AsciiLower(Text[i]) != AsciiLower(Start[i])) return false;
  return true;
}

// ---- TIFF and EXIF ----------------------------------------------------------------------

// A TIFF structure held whole in Data: its directories, their entries and values.
class TTiff {
 public:
  // Data is only viewed, so its buffer must outlive this object. The object stays invalid unless
  // there are 8 bytes and a byte-order mark, "II" for little-endian or "MM" for big-endian.
  explicit TTiff(std::string_view Data) : data(Data) {
    if (data.size() < 8) return;
    if (data.substr(0, 2) == "II")
      little = true;
    else if (data.substr(0, 2) != "MM")
      return;
    valid = true;
  }

  bool Valid() const { return valid; }
  // Call only when Valid() is true: the constructor's length check is what guarantees bytes 4 to
  // 7.
  uint32_t FirstDirectory() const { return U32(4); }

  // Calls Each(tag, type, count, value offset or inline value position) for each entry
  // of the directory at Offset; false when the directory does not fit.
  template <class TEach>
  bool ForEachEntry(uint32_t Offset, TEach Each) const {
    // An offset below 8 would point into the header. The 2ull makes the sum 64-bit, so an offset
    // near 4 GiB cannot wrap round and pass the test.
    if (!valid || Offset < 8 || Offset + 2ull > data.size()) return false;
    const uint32_t count = U16(Offset);
    if (Offset + 2ull + count * 12ull > data.size()) return false;
    for (uint32_t i = 0; i < count; ++i) {
      // An entry is 12 bytes: tag (2), type (2), count (4), value (4). In a directory at 8, the
      // second entry starts at 8 + 2 + 12 = 22 and its value field at 30.
      const std::size_t entry = Offset + 2 + i * 12;
      Each(U16(entry), U16(entry + 2), U32(entry + 4), entry + 8);
    }
    return true;
  }

  // The text of an ASCII entry; empty when it does not fit.
  std::string Text(uint32_t Count, std::size_t ValueAt) const {
    // Up to 4 characters sit in the value field itself; a longer text has its offset there,
    // counted from the start of the TIFF structure.
    if (Count <= 4) return std::string(data.substr(ValueAt, Count));
    const uint32_t offset = U32(ValueAt);
    if (offset > data.size() || Count > data.size() - offset) return {};
    return std::string(data.substr(offset, Count));
  }

  // The number of a SHORT or LONG entry.
  std::optional<uint32_t> Number(uint16_t Type, uint32_t Count, std::size_t ValueAt) const {
    if (Count != 1) return std::nullopt;
    // A SHORT fills the first two bytes of the value field in either byte order. Reading all four
    // would give 640 as 640 * 65536 in a big-endian file.
    if (Type == 3) return U16(ValueAt);
    if (Type == 4) return U32(ValueAt);
    return std::nullopt;
  }

  uint32_t U16(std::size_t At) const { return little ? Little16(data, At) : Big16(data, At); }
  uint32_t U32(std::size_t At) const { return little ? Little32(data, At) : Big32(data, At); }

 private:
  std::string_view data;
  bool little = false, valid = false;
};

constexpr uint16_t TagWidth = 0x0100, TagHeight = 0x0101, TagMake = 0x010F, TagModel = 0x0110,
                   TagExifDirectory = 0x8769, TagOriginal = 0x9003, TagDigitized = 0x9004,
                   TagPixelWidth = 0xA002, TagPixelHeight = 0xA003;
constexpr uint16_t TypeAscii = 2;

// Avoids naming the maker twice: "Acme" with "ACME X1" gives "ACME X1", while "Acme" with "X1"
// gives "Acme X1". If one is empty the other is returned, and if both are, an empty string.
std::string CameraOf(const std::string& Make, const std::string& Model) {
  if (Make.empty()) return Model;
  if (Model.empty() || StartsWithNoCase(Model, Make)) return Model.empty() ? Make : Model;
  return Make + " " + Model;
}

// The facts of a TIFF structure (an EXIF block, or a TIFF file's head). Sizes already
// known (from the image data) are kept: TIFF's own sizes only fill the gaps.
void ReadTiff(std::string_view Data, TMediaFacts& Facts) {
  const TTiff tiff(Data);
  if (!tiff.Valid()) {
    Facts.Damaged = true;
    return;
  }
  std::string make, model;
  std::optional<uint32_t> width, height, exifDirectory;
  // Only the first directory is read; the link to a following one is not used. The EXIF
  // directory's offset is just noted here and followed after the walk.
  const bool first = tiff.ForEachEntry(
      tiff.FirstDirectory(), [&](uint16_t Tag, uint16_t Type, uint32_t Count, std::size_t ValueAt) {
        if (Tag == TagMake && Type == TypeAscii) make = Trimmed(tiff.Text(Count, ValueAt));
        if (Tag == TagModel && Type == TypeAscii) model = Trimmed(tiff.Text(Count, ValueAt));
        if (Tag == TagWidth) width = tiff.Number(Type, Count, ValueAt);
        if (Tag == TagHeight) height = tiff.Number(Type, Count, ValueAt);
        if (Tag == TagExifDirectory) exifDirectory = tiff.Number(Type, Count, ValueAt);
      });
  if (!first) {
    Facts.Damaged = true;
    return;
  }
  Facts.Camera = CameraOf(make, model);
  std::optional<TStamp> original, digitized;
  std::optional<uint32_t> pixelWidth, pixelHeight;
  // The dates and pixel sizes come from the EXIF directory. If it does not fit, the camera and
  // sizes from the first directory are still used.
  if (exifDirectory && !tiff.ForEachEntry(*exifDirectory, [&](uint16_t Tag, uint16_t Type,
                                                              uint32_t Count, std::size_t ValueAt) {
        if (Tag == TagOriginal && Type == TypeAscii)
          original = ParseExifDate(tiff.Text(Count, ValueAt));
        if (Tag == TagDigitized && Type == TypeAscii)
          digitized = ParseExifDate(tiff.Text(Count, ValueAt));
        if (Tag == TagPixelWidth) pixelWidth = tiff.Number(Type, Count, ValueAt);
        if (Tag == TagPixelHeight) pixelHeight = tiff.Number(Type, Count, ValueAt);
      }))
    Facts.Damaged = true;
  // The moment of the original shot is preferred to that of digitizing. An original date that does
  // not parse is empty, so the digitized one takes its place.
  Facts.Taken = original ? original : digitized;
  // Width and height fall back separately: a size already known first, then the EXIF pixel size,
  // then the first directory's.
  if (!Facts.Width) Facts.Width = pixelWidth ? pixelWidth : width;
  if (!Facts.Height) Facts.Height = pixelHeight ? pixelHeight : height;
}

// An EXIF block as JPEG, PNG, WebP and HEIF carry it: the TIFF structure, perhaps after
// "Exif\0\0".
void ReadExifBlock(std::string_view Block, TMediaFacts& Facts) {
  // The offsets inside count from the TIFF header, so the prefix must go before parsing. The
  // length 6 is given because the literal contains NULs, which would otherwise end it early.
  if (Block.substr(0, 6) == std::string_view("Exif\0\0", 6)) Block.remove_prefix(6);
  ReadTiff(Block, Facts);
}

// ---- the formats -------------------------------------------------------------------------

void ReadJpeg(const TFile& File, TMediaFacts& Facts) {
  std::string segment;
  // The first segment follows the two-byte start marker FF D8.
  unsigned long long at = 2;
  for (int step = 0; step < MaxSteps; ++step) {
    if (!File.Read(at, 4, segment)) break;
    const auto marker = static_cast<unsigned char>(segment[1]);
    if (static_cast<unsigned char>(segment[0]) != 0xFF) {
      Facts.Damaged = true;
      break;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // the image data: no more headers
    const uint32_t length = Big16(segment, 2);
    // The length counts its own two bytes, so a smaller value is impossible, and length - 2 below
    // would wrap.
    if (length < 2) {
      Facts.Damaged = true;
      break;
    }
    // C0 to CF are frame headers carrying the image size, except C4 (Huffman tables), C8
    // (reserved) and CC (arithmetic coding), which share the range.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (marker == 0xE1 || frame) {
      if (!File.Read(at + 4, length - 2, segment)) {
        Facts.Damaged = true;
        break;
      }
      if (frame && segment.size() >= 5) {
        // A frame body starts with one precision byte, then height, then width: 08 04 38 07 80
        // means 1920 x 1080. The assignment replaces a size taken from an EXIF block earlier in
        // the file.
        Facts.Height = Big16(segment, 1);
        Facts.Width = Big16(segment, 3);
      } else if (marker == 0xE1 && segment.starts_with(std::string_view("Exif\0\0", 6)) &&
                 !Facts.Taken && Facts.Camera.empty()) {
        // APP1 segments also carry other data such as XMP, hence the prefix test. Once a date or
        // camera is known, further EXIF segments are passed over.
        ReadExifBlock(segment, Facts);
      }
    }
    // The length leaves out the two marker bytes: a length of 16 puts the next segment 18 bytes
    // on.
    at += 2 + length;
  }
}

void ReadTiffFile(const TFile& File, TMediaFacts& Facts) {
  std::string head;
  // For a file over 1 MiB only the start is held, so a text lying beyond it reads as empty and a
  // directory beyond it as not fitting.
  if (!File.Read(0, static_cast<std::size_t>(std::min<unsigned long long>(File.Size(), MaxBlock)),
                 head))
    return;
  ReadTiff(head, Facts);
}

void ReadPng(const TFile& File, TMediaFacts& Facts) {
  std::string chunk;
  // Chunks start after the 8-byte signature.
  unsigned long long at = 8;
  for (int step = 0; step < MaxSteps && File.Read(at, 8, chunk); ++step) {
    const uint32_t length = Big32(chunk, 0);
    // Length and type are copied out first, because reading the body reuses the same buffer.
    const std::string type = chunk.substr(4, 4);
    if (type == "IEND") break;
    if (type == "IHDR" || type == "eXIf") {
      if (!File.Read(at + 8, length, chunk)) {
        Facts.Damaged = true;
        break;
      }
      if (type == "IHDR" && chunk.size() >= 8) {
        Facts.Width = Big32(chunk, 0);
        Facts.Height = Big32(chunk, 4);
      } else if (type == "eXIf") {
        ReadExifBlock(chunk, Facts);
      }
    }
    // Besides its data a chunk has 4 bytes each of length, type and checksum. IHDR at 8 with 13
    // data bytes puts the next chunk at 33. Unwanted chunks are skipped without being read.
    at += 12ull + length;
  }
}

void ReadWebp(const TFile& File, TMediaFacts& Facts) {
  std::string chunk;
  // The 12 bytes before the first chunk are "RIFF", a size and "WEBP".
  unsigned long long at = 12;
  for (int step = 0; step < MaxSteps && File.Read(at, 8, chunk); ++step) {
    const std::string type = chunk.substr(0, 4);
    const uint32_t length = Little32(chunk, 4);
    const bool wanted = type == "VP8X" || type == "VP8 " || type == "VP8L" || type == "EXIF";
    if (wanted && !File.Read(at + 8, length, chunk)) {
      Facts.Damaged = true;
      break;
    }
    if (type == "VP8X" && chunk.size() >= 10) {
      // The canvas size is stored less one in 24 bits: 7F 07 00 is 1919, so the width is 1920.
      // Once set, it keeps the image chunks below from replacing it.
      Facts.Width = Little24(chunk, 4) + 1;
      Facts.Height = Little24(chunk, 7) + 1;
    } else if (type == "VP8 " && chunk.size() >= 10 && !Facts.Width) {
      // Three bytes of frame tag and three of start code come before the size. The top two bits of
      // each number are a scaling hint and are masked off.
      Facts.Width = Little16(chunk, 6) & 0x3FFF;
      Facts.Height = Little16(chunk, 8) & 0x3FFF;
    } else if (type == "VP8L" && chunk.size() >= 5 && !Facts.Width) {
      // After a signature byte come 14 bits of width and 14 of height, each less one: bits 0x8004
      // give 4 + 1 = 5 by 2 + 1 = 3.
      const uint32_t bits = Little32(chunk, 1);
      Facts.Width = (bits & 0x3FFF) + 1;
      Facts.Height = (bits >> 14 & 0x3FFF) + 1;
    } else if (type == "EXIF") {
      ReadExifBlock(chunk, Facts);
    }
    // Chunks are padded to an even length: 5 data bytes advance 8 + 5 + 1 = 14.
    at += 8ull + length + (length & 1);
  }
}

// ---- ISO base media files: HEIF images, MP4 and MOV movies --------------------------------

struct TBox {
  std::string Type;
  // All three are offsets in the file, not in the enclosing box.
  unsigned long long Start = 0, Body = 0, End = 0;  // Body: after the header
};

// The boxes between From and To, each passed to Each until it answers false.
template <class TEach>
bool ForEachBox(const TFile& File, unsigned long long From, unsigned long long To, TEach Each) {
  // Returns true also when Each stops the walk early. False means a box that does not fit, a
  // failed read or too many boxes; those before it have already been passed to Each.
  std::string header;
  int steps = 0;
  for (unsigned long long at = From; at + 8 <= To; ++steps) {
    if (steps >= MaxSteps || !File.Read(at, 8, header)) return false;
    TBox box{header.substr(4, 4), at, at + 8, 0};
    unsigned long long size = Big32(header, 0);
    // Size 1 means the real size follows as 64 bits, making the header 16 bytes; size 0 means the
    // box runs to the end of its parent.
    if (size == 1) {
      if (!File.Read(at + 8, 8, header)) return false;
      size = Big64(header, 0);
      box.Body = at + 16;
    } else if (size == 0) {
      size = To - at;
    }
    // A box must cover its own header, so the walk moves forward at each step, and it must not
    // reach past its parent.
    if (size < box.Body - at || size > To - at) return false;
    box.End = at + size;
    if (!Each(box)) return true;
    at = box.End;
  }
  return true;
}

// The body of Box, whole, if it is small enough to hold.
bool ReadBody(const TFile& File, const TBox& Box, std::string& Body) {
  // For a body over the limit this asks for one byte more than Read allows, so Read refuses it
  // rather than returning a cut one.
  return File.Read(
      Box.Body,
      static_cast<std::size_t>(std::min<unsigned long long>(Box.End - Box.Body, MaxBlock + 1)),
      Body);
}

// A movie: the creation time of its header, the size of its first picture track.
void ReadMovie(const TFile& File, const TBox& Movie, const TLocalTime& LocalTime,
               TMediaFacts& Facts) {
  std::string body;
  const bool whole = ForEachBox(File, Movie.Body, Movie.End, [&](const TBox& Box) {
    if (Box.Type == "mvhd" && ReadBody(File, Box, body) && body.size() >= 12) {
      // The first body byte is the version: 1 stores times in 64 bits, otherwise 32. The 12 bytes
      // checked above cover both.
      const long long created = body[0] == 1 ? static_cast<long long>(Big64(body, 4))
                                             : static_cast<long long>(Big32(body, 4));
      // Zero means no time was recorded. Otherwise the count from 1904 becomes Unix seconds:
      // 2082844801 becomes 1.
      if (created > 0) Facts.Taken = LocalTime(created - MovieEpoch);
    } else if (Box.Type == "trak" && !Facts.Width) {
      ForEachBox(File, Box.Body, Box.End, [&](const TBox& Track) {
        if (Track.Type != "tkhd" || !ReadBody(File, Track, body)) return true;
        // Width and height end the track header; version 1 has 12 more bytes of times and duration
        // before them.
        const std::size_t sizeAt = body[0] == 1 ? 88 : 76;
        // Sizes are 16.16 fixed point: 0x07800000 is 1920. A sound track has width 0, so the
        // search goes on with the next track.
        if (body.size() >= sizeAt + 8 && Big32(body, sizeAt) >> 16 != 0) {
          Facts.Width = Big32(body, sizeAt) >> 16;
          Facts.Height = Big32(body, sizeAt + 4) >> 16;
        }
        return false;
      });
    }
    return true;
  });
  if (!whole) Facts.Damaged = true;
}

// Where an item of a HEIF file lies: its first extent.
struct TExtent {
  unsigned long long Offset = 0, Length = 0;
};

// Reads an unsigned number of Bytes (0, 4 or 8) bytes at Pos of B, moving Pos on.
bool TakeNumber(std::string_view B, std::size_t& Pos, unsigned Bytes, unsigned long long& Value) {
  // A width of 0 bytes means the field is absent and counts as 0. On failure Pos stays where it
  // was.
  if (Bytes != 0 && Bytes != 4 && Bytes != 8) return false;
  if (Pos + Bytes > B.size()) return false;
  Value = Bytes == 0 ? 0 : Bytes == 4 ? Big32(B, Pos) : Big64(B, Pos);
  Pos += Bytes;
  return true;
}

// The first extent of item Item in an "iloc" body.
std::optional<TExtent> FindExtent(std::string_view B, uint32_t Item) {
  if (B.size() < 8) return std::nullopt;
  const auto version = static_cast<unsigned char>(B[0]);
  // Field widths are packed as half bytes: 0x44 at B[4] means 4-byte offsets and 4-byte lengths.
  // Version 0 has no extent index, so its width is taken as 0.
  const unsigned offsetSize = static_cast<unsigned char>(B[4]) >> 4,
                 lengthSize = static_cast<unsigned char>(B[4]) & 15,
                 baseSize = static_cast<unsigned char>(B[5]) >> 4,
                 indexSize = version >= 1 ? static_cast<unsigned char>(B[5]) & 15 : 0;
  std::size_t pos = 6;
  uint32_t count = 0;
  if (version < 2) {
    count = Big16(B, pos);
    pos += 2;
  } else {
    if (pos + 4 > B.size()) return std::nullopt;
    count = Big32(B, pos);
    pos += 4;
  }
  for (uint32_t i = 0; i < count && i < MaxSteps; ++i) {
    const std::size_t idSize = version < 2 ? 2 : 4;
    if (pos + idSize > B.size()) return std::nullopt;
    const uint32_t id = idSize == 2 ? Big16(B, pos) : Big32(B, pos);
    pos += idSize;
    unsigned method = 0;
    if (version >= 1) {
      if (pos + 2 > B.size()) return std::nullopt;
      method = Big16(B, pos) & 15;
      pos += 2;
    }
    pos += 2;  // data reference
    unsigned long long base = 0, offset = 0, length = 0, index = 0;
    if (!TakeNumber(B, pos, baseSize, base) || pos + 2 > B.size()) return std::nullopt;
    const uint32_t extents = Big16(B, pos);
    pos += 2;
    std::optional<TExtent> first;
    // Every extent is stepped over, though only the first is kept, because the next item's record
    // starts after the last one.
    for (uint32_t e = 0; e < extents; ++e) {
      if (!TakeNumber(B, pos, indexSize, index) || !TakeNumber(B, pos, offsetSize, offset) ||
          !TakeNumber(B, pos, lengthSize, length))
        return std::nullopt;
      if (e == 0) first = TExtent{base + offset, length};
    }
    // Only data in the file itself (method 0) is read.
    if (id == Item) return method == 0 ? first : std::nullopt;
  }
  return std::nullopt;
}

// The property numbers (from 1) each item of an "ipma" body is associated with.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> ReadAssociations(std::string_view B) {
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> items;
  if (B.size() < 8) return items;
  const auto version = static_cast<unsigned char>(B[0]);
  // The lowest flag bit selects two-byte property numbers. The top bit of each number marks the
  // property as essential and is masked off below: 0x83 and, when wide, 0x8003 both mean property
  // 3.
  const bool wide = (static_cast<unsigned char>(B[3]) & 1) != 0;
  const uint32_t count = Big32(B, 4);
  std::size_t pos = 8;
  for (uint32_t i = 0; i < count && i < MaxSteps; ++i) {
    const std::size_t idSize = version < 1 ? 2 : 4;
    if (pos + idSize + 1 > B.size()) break;
    auto& item =
        items.emplace_back(idSize == 2 ? Big16(B, pos) : Big32(B, pos), std::vector<uint32_t>());
    pos += idSize;
    const auto associations = static_cast<unsigned char>(B[pos++]);
    for (unsigned a = 0; a < associations; ++a) {
      // A truncated table yields the associations read so far.
      if (pos + (wide ? 2 : 1) > B.size()) return items;
      item.second.push_back(wide ? Big16(B, pos) & 0x7FFF
                                 : static_cast<unsigned char>(B[pos]) & 0x7Fu);
      pos += wide ? 2 : 1;
    }
  }
  return items;
}

// A HEIF image: the EXIF item, and the size of the primary image (its "ispe" property).
void ReadHeif(const TFile& File, const TBox& Meta, TMediaFacts& Facts) {
  // The body buffer is reused from box to box. The item locations and associations are kept whole,
  // since the boxes may come in any order and can be matched only after the walk.
  std::string body, iloc, ipma;
  std::optional<uint32_t> exifItem, primary;
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> sizes;  // property, w x h
  // "meta" has 4 bytes of version and flags before its child boxes.
  const bool whole = ForEachBox(File, Meta.Body + 4, Meta.End, [&](const TBox& Box) {
    if (Box.Type == "pitm" && ReadBody(File, Box, body) && body.size() >= 6) {
      if (body[0] == 0)
        primary = Big16(body, 4);
      else if (body.size() >= 8)
        primary = Big32(body, 4);
    } else if (Box.Type == "iloc") {
      ReadBody(File, Box, iloc);
    } else if (Box.Type == "iinf" && ReadBody(File, Box, body) && body.size() >= 6) {
      // The entries follow the version and flags (4 bytes) and a count of 2 bytes in version 0, 4
      // in later ones.
      const std::size_t entries = body[0] == 0 ? 6 : 8;
      ForEachBox(File, Box.Body + entries, Box.End, [&](const TBox& Entry) {
        std::string info;
        if (Entry.Type != "infe" || !ReadBody(File, Entry, info) || info.size() < 12) return true;
        const auto version = static_cast<unsigned char>(info[0]);
        // The type follows the item number and a 2-byte protection index. The item number is 2
        // bytes in version 2 and 4 in version 3, hence 8 or 10.
        const std::size_t typeAt = version == 2 ? 8 : 10;
        if (version >= 2 && info.size() >= typeAt + 4 && info.substr(typeAt, 4) == "Exif")
          exifItem = version == 2 ? Big16(info, 4) : Big32(info, 4);
        return true;
      });
    } else if (Box.Type == "iprp") {
      ForEachBox(File, Box.Body, Box.End, [&](const TBox& Part) {
        if (Part.Type == "ipma") ReadBody(File, Part, ipma);
        if (Part.Type != "ipco") return true;
        uint32_t property = 0;
        ForEachBox(File, Part.Body, Part.End, [&](const TBox& Property) {
          // Properties of every type are counted, because associations refer to them by position,
          // starting at 1.
          ++property;
          if (Property.Type == "ispe" && ReadBody(File, Property, body) && body.size() >= 12)
            sizes.push_back({property, {Big32(body, 4), Big32(body, 8)}});
          return true;
        });
        return true;
      });
    }
    return true;
  });
  if (!whole) Facts.Damaged = true;

  for (const auto& [item, properties] : ReadAssociations(ipma)) {
    // Other items, such as thumbnails or tiles, have sizes of their own; only the primary item's
    // counts.
    if (!primary || item != *primary) continue;
    for (const uint32_t property : properties)
      for (const auto& [number, size] : sizes)
        if (number == property && !Facts.Width) {
          Facts.Width = size.first;
          Facts.Height = size.second;
        }
  }
  // An image without EXIF is not damaged. The size is already set here, so the EXIF block can only
  // fill a gap.
  if (!exifItem) return;
  const auto extent = FindExtent(iloc, *exifItem);
  std::string exif;
  if (!extent ||
      !File.Read(
          extent->Offset,
          static_cast<std::size_t>(std::min<unsigned long long>(extent->Length, MaxBlock + 1)),
          exif) ||
      exif.size() < 4 || Big32(exif, 0) > exif.size() - 4) {
    Facts.Damaged = true;
    return;
  }
  // The item starts with a 4-byte distance to the TIFF header: a distance of 6 skips 10 bytes in
  // all. The check above keeps the start within the data.
  ReadExifBlock(std::string_view(exif).substr(4 + Big32(exif, 0)), Facts);
}

void ReadIsoMedia(const TFile& File, const TLocalTime& LocalTime, TMediaFacts& Facts) {
  // The boxes are stepped over by their sizes, so a "moov" behind a large "mdat" is found without
  // reading the media data.
  const bool whole = ForEachBox(File, 0, File.Size(), [&](const TBox& Box) {
    if (Box.Type == "moov") ReadMovie(File, Box, LocalTime, Facts);
    if (Box.Type == "meta") ReadHeif(File, Box, Facts);
    return true;
  });
  if (!whole) Facts.Damaged = true;
}

}  // namespace

std::optional<TStamp> ParseExifDate(std::string_view Text) {
  // "YYYY:MM:DD HH:MM:SS": a date part may use "-" as some writers do.
  if (Text.size() < 19) return std::nullopt;
  // Gives -1 for anything but digits, which the range tests below reject. A blank date thus yields
  // nothing, and so does "0000:00:00 00:00:00", by its year.
  const auto number = [&](std::size_t At, std::size_t Digits) -> int {
    int value = 0;
    for (std::size_t i = At; i < At + Digits; ++i) {
      if (Text[i] < '0' || Text[i] > '9') return -1;
      value = value * 10 + (Text[i] - '0');
    }
    return value;
  };
  const TStamp stamp{number(0, 4),  number(5, 2),  number(8, 2),
                     number(11, 2), number(14, 2), number(17, 2)};
  // Second 60 is let through for a leap second.
  if (stamp.Year <= 0 || stamp.Month < 1 || stamp.Month > 12 || stamp.Day < 1 || stamp.Day > 31 ||
      stamp.Hour < 0 || stamp.Hour > 23 || stamp.Minute < 0 || stamp.Minute > 59 ||
      stamp.Second < 0 || stamp.Second > 60)
    return std::nullopt;
  return stamp;
}

TMediaFacts ReadMediaFacts(unsigned long long Size, const TReadAt& ReadAt,
                           const TLocalTime& LocalTime) {
  TMediaFacts facts;
  const TFile file(Size, ReadAt);
  std::string head;
  // A file under 12 bytes reads fine but leaves head short. It gets empty facts without Damaged,
  // as does a file of an unknown format.
  if (!file.Read(0, static_cast<std::size_t>(std::min<unsigned long long>(Size, 12)), head) ||
      head.size() < 12)
    return facts;
  const std::string_view magic = head;
  if (magic.starts_with("\xFF\xD8"))
    ReadJpeg(file, facts);
  else if (magic.starts_with("\x89PNG\r\n\x1A\n"))
    ReadPng(file, facts);
  else if (magic.starts_with("RIFF") && magic.substr(8, 4) == "WEBP")
    ReadWebp(file, facts);
  else if (magic.starts_with("II") || magic.starts_with("MM"))
    ReadTiffFile(file, facts);
  else if (magic.substr(4, 4) == "ftyp" || magic.substr(4, 4) == "moov" ||
           magic.substr(4, 4) == "wide" || magic.substr(4, 4) == "mdat")
    ReadIsoMedia(file, LocalTime, facts);
  return facts;
}

}  // namespace tessaloom
