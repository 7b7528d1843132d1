#pragma once
#include <cstddef>
#include <string>

// Lengths and cuts of UTF-8 texts in user-perceived characters (grapheme
// clusters), so that an accent or an emoji sequence is never split.
namespace orda::Text {

size_t zeichen(const std::string& text);
// The characters of `text`, counted no further than `most`: only the start is read.
size_t zeichenBis(const std::string& text, size_t most);
// The first `n` characters of `text` (all of it when it has fewer).
std::string anfang(const std::string& text, size_t n);

// `text` whole when it has fewer than `limit` characters, else its first
// limit-2 characters and "…".
std::string kuerzen(const std::string& text, size_t limit);

}  // namespace orda::Text
