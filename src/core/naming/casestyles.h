#pragma once

// Letter-case styles of a new name: one for the name, one for its extension.

#include <cstddef>
#include <functional>
#include <string_view>

namespace tessaloom {

enum class TNameCase { AsIs, Lower, Upper, Title, Sentence };
enum class TExtensionCase { AsIs, Lower, Upper };

// Where Name's extension starts (at its last "."), or Name.size() when it has none: a dot
// that starts the name (".profile") or sits in a directory part starts none.
std::size_t ExtensionStart(std::string_view Name);

// Name with the styles applied, character by character, as the simple case mapping of
// each character gives it: Title capitalises each word's first letter and lowers the
// rest (a word starts after a space, a separator or punctuation other than "'"), Sentence
// only the first letter of each path part. Keep(Pos) leaves the character at byte Pos as
// it is. Out receives each character's new bytes with the position of the character it
// comes from.
void ChangeCase(std::string_view Name, TNameCase NameCase, TExtensionCase ExtensionCase,
                const std::function<bool(std::size_t)>& Keep,
                const std::function<void(std::string_view, std::size_t)>& Out);

}  // namespace tessaloom
