#include "linux/shown_text.h"

#include <glib.h>

#include <algorithm>

namespace orda::desk {

namespace {
// As ServerText::clean: bytes read at most per character left.
constexpr size_t kBytesPerChar = 32;
}  // namespace

std::string shownText(const std::string& text, size_t limit, size_t maxLines) {
    if (limit == 0 || maxLines == 0) return "";
    std::string out;
    size_t left = limit, from = 0, lines = 0;
    while (from <= text.size() && lines < maxLines) {
        if (lines > 0) {
            if (left < 2) break;  // the line break and at least one character
            out += '\n';
            --left;
        }
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        const size_t take = std::min(to - from, left * kBytesPerChar + 1);
        const std::string line = ServerText::clean(text.substr(from, take), left);
        ++lines;
        out += line;
        const size_t chars = size_t(g_utf8_strlen(line.c_str(), -1));
        // The cleaner cut this line and marked it: nothing more fits.
        if (chars >= left && g_str_has_suffix(line.c_str(), "…")) return out;
        left -= std::min(left, chars);
        from = to + 1;
    }
    if (from > text.size()) return out;
    // Lines were left out: the last character makes room for the mark.
    if (left == 0 && !out.empty())
        out.erase(size_t(g_utf8_find_prev_char(out.c_str(), out.c_str() + out.size()) - out.c_str()));
    return out + "…";
}

}  // namespace orda::desk
