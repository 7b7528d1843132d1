#pragma once
#include <cstddef>
#include <string>

namespace orda::desk {

// Server texts end in tray lines, menu labels, cards and notifications. The logic shortens
// what it knows to be short; this bound is the adapters' own, so that a huge reply never
// fills a D-Bus message or a text layout: valid UTF-8 of at most `maxChars` characters,
// "…" where it was cut.
inline constexpr size_t kShownChars = 200;
std::string shownText(const std::string& text, size_t maxChars = kShownChars);

}  // namespace orda::desk
