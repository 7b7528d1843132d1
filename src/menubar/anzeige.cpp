#include "menubar/anzeige.h"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orda::Anzeige {

namespace {

// Nothing beyond what the clock can hold (about 292 years either side of 1970).
std::optional<TimePoint> fromSeconds(double seconds) {
    if (std::fabs(seconds) > 9e9) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(seconds)));
}

std::optional<TimePoint> fromNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value > 1e11) value /= 1000;
    return fromSeconds(value);
}

std::optional<TimePoint> fromGDateTime(GDateTime* dt) {
    if (!dt) return std::nullopt;
    double seconds = static_cast<double>(g_date_time_to_unix(dt)) +
                     g_date_time_get_microsecond(dt) / 1e6;
    g_date_time_unref(dt);
    return fromSeconds(seconds);
}

std::optional<double> wholeNumber(const std::string& s) {
    if (s.empty() || g_ascii_isspace(s[0])) return std::nullopt;
    char* end = nullptr;
    double d = g_ascii_strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Reads `digits` (1 to max) decimal digits at `pos`.
bool digits(const std::string& s, size_t& pos, size_t min, size_t max, int& out) {
    size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < max && g_ascii_isdigit(s[pos]))
        out = out * 10 + (s[pos++] - '0');
    return pos - start >= min;
}

bool literal(const std::string& s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// "yyyy-MM-dd" + separator + "HH:mm" [+ ":ss"], the whole text, in the local zone.
std::optional<TimePoint> localPattern(const std::string& s, char separator, bool withSeconds) {
    size_t p = 0;
    int y, mo, d, h, mi, sec = 0;
    if (!digits(s, p, 4, 4, y) || !literal(s, p, '-') || !digits(s, p, 1, 2, mo) ||
        !literal(s, p, '-') || !digits(s, p, 1, 2, d) || !literal(s, p, separator) ||
        !digits(s, p, 1, 2, h) || !literal(s, p, ':') || !digits(s, p, 1, 2, mi))
        return std::nullopt;
    if (withSeconds && (!literal(s, p, ':') || !digits(s, p, 1, 2, sec))) return std::nullopt;
    if (p != s.size() || mo < 1 || mo > 12 || d < 1 || d > g_date_get_days_in_month(
                                                            static_cast<GDateMonth>(mo),
                                                            static_cast<GDateYear>(y)) ||
        h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    return fromGDateTime(g_date_time_new_local(y, mo, d, h, mi, sec));
}

std::optional<TimePoint> timeOfDay(const std::string& s, TimePoint now) {
    std::vector<int> parts;
    gchar** pieces = g_strsplit(s.c_str(), ":", -1);
    for (gchar** piece = pieces; *piece; ++piece) {
        if (!**piece) continue;
        char* end = nullptr;
        long v = std::strtol(*piece, &end, 10);
        if (*end == '\0' && !g_ascii_isspace(**piece)) parts.push_back(static_cast<int>(v));
    }
    g_strfreev(pieces);
    if (parts.size() < 2) return std::nullopt;
    int h = parts[0], m = parts[1], sec = parts.size() > 2 ? parts[2] : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    GDateTime* today = g_date_time_new_from_unix_local(seconds.count());
    if (!today) return std::nullopt;
    GDateTime* at = g_date_time_new_local(g_date_time_get_year(today),
                                          g_date_time_get_month(today),
                                          g_date_time_get_day_of_month(today), h, m, sec);
    g_date_time_unref(today);
    return fromGDateTime(at);
}

}  // namespace

std::string dauer(long long seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 3600, seconds % 3600 / 60);
    return text;
}

std::optional<TimePoint> seitDatum(const nlohmann::json* value, TimePoint now) {
    if (!value) return std::nullopt;
    if (value->is_number_float()) return fromNumber(value->get<double>());
    if (value->is_number_integer()) return fromNumber(value->get<double>());
    if (!value->is_string()) return std::nullopt;
    const std::string s = value->get<std::string>();
    if (s.empty()) return std::nullopt;
    if (auto number = wholeNumber(s)) return fromNumber(*number);
    if (auto iso = fromGDateTime(g_date_time_new_from_iso8601(s.c_str(), nullptr))) return iso;
    const std::string head = s.substr(0, 19);
    for (auto [separator, withSeconds] :
         {std::pair{'T', true}, std::pair{' ', true}, std::pair{'T', false},
          std::pair{' ', false}})
        if (auto t = localPattern(head, separator, withSeconds)) return t;
    if ((s.size() == 5 || s.size() == 8) && s.find(':') != std::string::npos)
        return timeOfDay(s, now);
    return std::nullopt;
}

std::string kuerzen(const std::string& text, size_t limit) {
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr) ||
        static_cast<size_t>(g_utf8_strlen(text.c_str(), -1)) < limit)
        return text;
    const char* cut = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(limit - 2));
    return std::string(text.c_str(), cut) + "…";
}

}  // namespace orda::Anzeige
