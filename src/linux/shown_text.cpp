#include "linux/shown_text.h"

#include <glib.h>

#include "linux/glib_util.h"

namespace orda::desk {

std::string shownText(const std::string& text, size_t maxChars) {
    if (maxChars == 0) return "";
    // No character takes more than 4 bytes: whatever lies beyond is cut anyway, and a
    // character cut in half there falls behind the cut below.
    const size_t look = std::min(text.size(), maxChars * 4 + 4);
    GChars valid(g_utf8_make_valid(text.data(), static_cast<gssize>(look)));
    const char* s = valid.get();
    const char* end = s;
    size_t chars = 0;
    while (*end && chars < maxChars) {
        end = g_utf8_next_char(end);
        ++chars;
    }
    if (!*end && look == text.size()) return s;
    // Too long: keep maxChars - 1 characters and the ellipsis.
    const char* cut = g_utf8_offset_to_pointer(s, static_cast<glong>(maxChars - 1));
    return std::string(s, static_cast<size_t>(cut - s)) + "…";
}

}  // namespace orda::desk
