#include "platform/text.h"

#include <glib.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <vector>

namespace orda::Text {

namespace {

// Byte offsets of the cluster boundaries after the start, at most `most` of them.
std::vector<size_t> grenzen(const std::string& text, size_t most) {
    std::vector<size_t> out;
    UErrorCode error = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &error);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &error);
    if (U_SUCCESS(error)) ubrk_setUText(it, ut, &error);
    if (U_SUCCESS(error)) {
        for (int32_t b = ubrk_next(it); b != UBRK_DONE && out.size() < most; b = ubrk_next(it))
            out.push_back(static_cast<size_t>(b));
    } else {
        // Without ICU's data: code points, which at least never cut a character's bytes.
        const char* begin = text.c_str();
        for (const char* p = begin; *p && out.size() < most;) {
            p = g_utf8_next_char(p);
            out.push_back(static_cast<size_t>(p - begin));
        }
    }
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    return out;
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
