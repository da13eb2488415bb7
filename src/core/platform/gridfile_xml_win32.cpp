// The grid content file's XML, read with XmlLite, the system's own XML reader. mingw-w64
// ships its header but no import library, so CreateXmlReader comes from xmllite.dll at run
// time. Neither XmlLite nor the memory stream needs COM to be initialised.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/gridfile_xml.h"

namespace tessaloom {

namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Loaded once, from the system directory only: a copy of the DLL beside the executable or
// in the working directory is never used.
CreateXmlReaderFunction XmlReaderFactory() {
  static const CreateXmlReaderFunction create = [] {
    const HMODULE dll = ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return CreateXmlReaderFunction{};
    return reinterpret_cast<CreateXmlReaderFunction>(
        reinterpret_cast<void*>(::GetProcAddress(dll, "CreateXmlReader")));
  }();
  return create;
}

struct Releaser {
  void operator()(IUnknown* Object) const { Object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, Releaser>;

std::string Utf8(const WCHAR* Text, UINT Length) {
  if (Length == 0) return std::string();
  const int size = static_cast<int>(Length);
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, Text, size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text, size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// Wine's XmlLite turns a character reference to a tab, line feed or carriage return in an
// attribute value into a space, as XML does with those characters typed literally; XML and
// Windows' XmlLite keep the referenced character. Such references therefore reach the reader
// as references to three code points at the end of the private use area, which no
// reader changes (Wine keeps only 16 bits of a reference), and are turned back in the values read.
// A file holding one of those three code points itself reads it as the white space it stands for
// here.
constexpr unsigned StandInBase = 0xF8F0;
constexpr std::string_view StandInPrefix = "\xEF\xA3";  // UTF-8 of U+F8F0 up to its last byte
constexpr unsigned StandInLastByte = 0xB0;

std::string WithStandIns(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  std::size_t i = 0;
  for (std::size_t amp; (amp = Text.find("&#", i)) != std::string_view::npos;) {
    std::size_t end = amp + 2;
    const bool hex = end < Text.size() && Text[end] == 'x';
    if (hex) ++end;
    const std::size_t digits = end;
    unsigned value = 0;
    while (end < Text.size() && end - digits < 8 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(Text[end]))
                : std::isdigit(static_cast<unsigned char>(Text[end])))) {
      const char c = Text[end++];
      value = value * (hex ? 16 : 10) +
              static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    const bool whiteSpace = value == '\t' || value == '\n' || value == '\r';
    if (end > digits && end < Text.size() && Text[end] == ';' && whiteSpace) {
      out.append(Text, i, amp - i);
      char reference[16];
      std::snprintf(reference, sizeof reference, "&#x%X;", StandInBase + value);
      out += reference;
      i = end + 1;
    } else {
      out.append(Text, i, end - i);
      i = end;
    }
  }
  out.append(Text, i);
  return out;
}

std::string WithoutStandIns(std::string Text) {
  for (std::size_t at = 0; (at = Text.find(StandInPrefix, at)) != std::string::npos;) {
    const std::size_t last = at + StandInPrefix.size();
    const unsigned value =
        last < Text.size() ? static_cast<unsigned char>(Text[last]) - StandInLastByte : 0;
    if (value == '\t' || value == '\n' || value == '\r')
      Text.replace(at, StandInPrefix.size() + 1, 1, static_cast<char>(value));
    else
      at = last;
  }
  return Text;
}

std::string QualifiedName(IXmlReader& Reader) {
  const WCHAR* name = nullptr;
  UINT length = 0;
  return SUCCEEDED(Reader.GetQualifiedName(&name, &length)) ? Utf8(name, length) : std::string();
}

// The values of the named attributes of the element the reader stands on, the first of each
// name; the reader is left on the element.
template <std::size_t N>
std::array<std::string, N> Attributes(IXmlReader& Reader, const std::array<const char*, N>& Names) {
  std::array<std::string, N> values;
  std::array<bool, N> found{};
  for (HRESULT hr = Reader.MoveToFirstAttribute(); hr == S_OK; hr = Reader.MoveToNextAttribute()) {
    const std::string name = QualifiedName(Reader);
    for (std::size_t i = 0; i < N; ++i) {
      if (found[i] || name != Names[i]) continue;
      const WCHAR* value = nullptr;
      UINT length = 0;
      if (SUCCEEDED(Reader.GetValue(&value, &length)))
        values[i] = WithoutStandIns(Utf8(value, length));
      found[i] = true;
    }
  }
  Reader.MoveToElement();
  return values;
}

std::string ErrorReason(HRESULT Error, IXmlReader& Reader) {
  UINT line = 0, column = 0;
  Reader.GetLineNumber(&line);
  Reader.GetLinePosition(&column);
  char reason[96];
  std::snprintf(reason, sizeof reason, "not well-formed XML (error 0x%08lX at line %u, column %u)",
                static_cast<unsigned long>(Error), line, column);
  return reason;
}

}  // namespace

bool ReadGridXml(std::string_view Text, TGridXml& Xml, std::string& Reason) {
  const CreateXmlReaderFunction createXmlReader = XmlReaderFactory();
  if (!createXmlReader) {
    Reason = "the system's XML reader (xmllite.dll) is missing";
    return false;
  }
  const std::string input = WithStandIns(Text);
  if (input.size() > UINT_MAX) {
    Reason = "the file is too large";
    return false;
  }
  ComPtr<IStream> stream(::SHCreateMemStream(reinterpret_cast<const BYTE*>(input.data()),
                                             static_cast<UINT>(input.size())));
  IXmlReader* created = nullptr;
  if (!stream ||
      FAILED(createXmlReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&created), nullptr))) {
    Reason = "the system's XML reader could not be started";
    return false;
  }
  ComPtr<IXmlReader> reader(created);
  if (FAILED(reader->SetInput(stream.get()))) {
    Reason = "the system's XML reader could not be started";
    return false;
  }

  // Which element open at each depth is the one the loader reads: the root, its first
  // "grid", that one's first "saveoptions" and first "content", and that one's first "cells".
  // Every element inside that "cells" is a cell entry.
  std::array<bool, 4> chosen{};
  bool gridSeen = false, saveOptionsSeen = false, contentSeen = false, cellsSeen = false;
  std::size_t depth = 0;  // of the next element
  bool rootSeen = false;
  XmlNodeType type = XmlNodeType_None;
  HRESULT hr;
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type == XmlNodeType_EndElement) {
      --depth;
      continue;
    }
    if (type != XmlNodeType_Element) continue;
    const std::size_t level = depth;
    if (!reader->IsEmptyElement()) ++depth;
    const std::string name = QualifiedName(*reader);
    const auto first = [&](const char* Wanted, bool& Seen) {
      if (name != Wanted || Seen) return false;
      Seen = true;
      return true;
    };
    if (level == 0) {
      rootSeen = true;
      Xml.Root = name;
      chosen[0] = true;
    } else if (level == 1) {
      chosen[1] = first("grid", gridSeen);
      if (chosen[1]) Xml.Version = Attributes(*reader, std::array{"version"})[0];
    } else if (level == 2 && chosen[1]) {
      if (first("saveoptions", saveOptionsSeen))
        Xml.Content = Attributes(*reader, std::array{"content"})[0];
      chosen[2] = first("content", contentSeen);
    } else if (level == 2) {
      chosen[2] = false;
    } else if (level == 3) {
      chosen[3] = chosen[2] && first("cells", cellsSeen);
      if (chosen[3]) Xml.CellCount = Attributes(*reader, std::array{"cellcount"})[0];
    } else if (level == 4 && chosen[3]) {
      const auto values = Attributes(*reader, std::array{"column", "row", "text"});
      Xml.Cells.push_back({name, values[0], values[1], values[2]});
    }
  }
  if (FAILED(hr)) {
    Reason = ErrorReason(hr, *reader);
    return false;
  }
  if (!rootSeen) {
    Reason = "no document element";
    return false;
  }
  return true;
}

}  // namespace tessaloom
