#pragma once
#include <string>

#include <glib.h>

namespace orda::ServerText {

// A text from the server made fit for a menu label or a notification: every control
// character (C0, DEL, C1, the line and paragraph separators) becomes a space, so a tab
// cannot split a two-column line and a line feed cannot add a line; invalid UTF-8 is
// replaced as well.
inline std::string clean(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    out.reserve(text.size());
    for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) {
            out += ' ';
        } else {
            out.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
        }
    }
    g_free(valid);
    return out;
}

}  // namespace orda::ServerText
