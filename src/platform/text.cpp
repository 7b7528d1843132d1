#include "platform/text.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <vector>

namespace orda::Text {

namespace {

// Code points, for bytes that are not UTF-8: never cuts inside a character's bytes.
void codePoints(const char* begin, size_t length, size_t most, std::vector<size_t>& out) {
    const char* end = begin + length;
    for (const char* p = begin; p < end && out.size() < most;) {
        const char* next = g_utf8_find_next_char(p, end);
        p = next ? next : end;
        out.push_back(static_cast<size_t>(p - begin));
    }
}

// Byte offsets of the cluster boundaries after the start, at most `most` of them. Pango's
// break rules are the ones GTK lays the same texts out with, and already in memory.
std::vector<size_t> grenzen(const std::string& text, size_t most) {
    std::vector<size_t> out;
    if (most == 0 || text.empty()) return out;
    // Only the start is read, in growing prefixes: a boundary inside a prefix depends only
    // on what comes before it, the one at a prefix's end only when the text ends there.
    std::vector<PangoLogAttr> attrs;
    size_t prefix = std::min(text.size(), most * 4 + 16);
    for (;;) {
        while (prefix < text.size() &&
               (static_cast<unsigned char>(text[prefix]) & 0xc0) == 0x80)
            ++prefix;
        const bool whole = prefix >= text.size();
        const char* s = text.data();
        if (!g_utf8_validate(s, static_cast<gssize>(prefix), nullptr)) {
            out.clear();
            codePoints(s, text.size(), most, out);
            return out;
        }
        const glong chars = g_utf8_strlen(s, static_cast<gssize>(prefix));
        attrs.assign(static_cast<size_t>(chars) + 1, PangoLogAttr{});
        pango_get_log_attrs(s, static_cast<int>(prefix), -1, pango_language_get_default(),
                            attrs.data(), static_cast<int>(attrs.size()));
        out.clear();
        const char* p = s;
        for (glong i = 1; i <= chars && out.size() < most; ++i) {
            p = g_utf8_next_char(p);
            if (i == chars && !whole) break;
            if (attrs[static_cast<size_t>(i)].is_cursor_position)
                out.push_back(static_cast<size_t>(p - s));
        }
        if (whole || out.size() >= most) return out;
        prefix = std::min(text.size(), prefix * 2);
    }
}

}  // namespace

size_t zeichen(const std::string& text) { return grenzen(text, text.size()).size(); }

size_t zeichenBis(const std::string& text, size_t most) { return grenzen(text, most).size(); }

std::string anfang(const std::string& text, size_t n) {
    const auto b = grenzen(text, n);
    if (b.size() < n) return text;
    return text.substr(0, n ? b[n - 1] : 0);
}

std::string kuerzen(const std::string& text, size_t limit) {
    const auto b = grenzen(text, limit);
    if (b.size() < limit) return text;
    const size_t keep = limit >= 2 ? limit - 2 : 0;
    return text.substr(0, keep ? b[keep - 1] : 0) + "…";
}

}  // namespace orda::Text
