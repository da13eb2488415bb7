#pragma once

// Letter-case styles of a new name: one for the name, one for its extension.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

enum class TNameCase { AsIs, Lower, Upper, Title, Sentence };
enum class TExtensionCase { AsIs, Lower, Upper };

// Where Name's extension starts (at its last "."), or Name.size() when it has none: a dot
// that starts the name (".profile") or sits in a directory part starts none.
std::size_t ExtensionStart(std::string_view Name);

// Name with the styles applied, character by character, as the simple case mapping of
// each character gives it: Title capitalises each word's first letter and lowers the
// rest (a word starts after a space, a separator or punctuation other than "'"), Sentence
// only the first letter of each path part. Keep, when not empty, flags each byte of Name:
// a character whose first byte is flagged stays as it is. Tags, when given, holds one
// byte per byte of Name and becomes one per byte of the result, each character's bytes
// taking that character's tag.
std::string ChangeCase(std::string_view Name, TNameCase NameCase, TExtensionCase ExtensionCase,
                       const std::vector<bool>& Keep = {}, std::string* Tags = nullptr);

}  // namespace tessaloom
