#include "platform/server_text.h"

#include <glib.h>

#include "platform/text.h"

namespace orda::ServerText {

namespace {

// Bytes read at most per character: emoji sequences and flags take up to about 30; a
// cluster that is longer still (a pile of combining marks) is cut with the rest.
constexpr size_t kBytesJeZeichen = 32;

}  // namespace

std::string clean(const std::string& text, size_t limit) {
    if (limit == 0) return "";
    size_t laenge = text.size();
    const bool abgeschnitten = laenge > limit * kBytesJeZeichen;
    if (abgeschnitten) {
        laenge = limit * kBytesJeZeichen;
        // Back to the start of a character, so the cut adds no replacement character.
        while (laenge > 0 && (static_cast<unsigned char>(text[laenge]) & 0xc0) == 0x80) --laenge;
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(laenge));
    std::string out;
    out.reserve(laenge);
    for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) {
            out += ' ';
        } else {
            out.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
        }
    }
    g_free(valid);
    if (Text::zeichenBis(out, limit + 1) <= limit && !abgeschnitten) return out;
    return Text::anfang(out, limit - 1) + "…";
}

}  // namespace orda::ServerText
