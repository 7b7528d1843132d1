/*
 * Turns elapsed seconds into a short text and a loosely typed JSON time value into an instant.
 * Numbers and numeric text share one seconds-or-milliseconds rule; other text is tried as zoned
 * ISO, then against the local patterns, and last as a bare time of day. Values without an offset
 * end in localTime, which settles repeated and skipped hours. A form that does not fit yields
 * nullopt, so the next one can be tried, and no state is kept between calls.
 */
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
    // NaN would pass this comparison, so the value must already be finite; fromNumber sees to
    // that.
    if (std::fabs(seconds) > 9e9) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(seconds)));
}

std::optional<TimePoint> fromNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Above 1e11 the value counts as milliseconds: 1700000000000 becomes 1700000000 seconds, while
    // 1700000000 stays as it is.
    if (value > 1e11) value /= 1000;
    return fromSeconds(value);
}

std::optional<double> wholeNumber(const std::string& s) {
    // strtod would skip leading blanks, so they are refused here. The end check below refuses
    // trailing text: "12:30" stops at the colon and is no number.
    if (s.empty() || g_ascii_isspace(s[0])) return std::nullopt;
    char* end = nullptr;
    double d = g_ascii_strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Reads `digits` (1 to max) decimal digits at `pos`.
bool digits(const std::string& s, size_t& pos, size_t min, size_t max, int& out) {
    // `pos` moves on even when too few digits are found, so after false the caller must give up or
    // start again. With a maximum of 2, "123" yields 12 and leaves the 3 to fail the next literal.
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

// A wall-clock time in the local zone as an instant: the first one when the hour
// repeats (clocks turned back), the end of the gap when it is skipped.
std::optional<TimePoint> localTime(int y, int mo, int d, int h, int mi, int sec) {
    // The fields are read as if they were UTC to get a plain count of seconds; subtracting the
    // zone's offset then gives the instant. At +1 h, 12:00 local becomes 11:00 UTC.
    GDateTime* asUtc = g_date_time_new_utc(y, mo, d, h, mi, sec);
    if (!asUtc) return std::nullopt;
    const gint64 wall = g_date_time_to_unix(asUtc);
    g_date_time_unref(asUtc);
    GTimeZone* zone = g_time_zone_new_local();
    auto offset = [zone](gint64 instant) -> gint64 {
        return g_time_zone_get_offset(
            zone, g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, instant));
    };
    // The offsets a day either side bracket a clock change close to this time. A candidate counts
    // only if the zone really has that offset at the resulting instant; in a repeated hour two
    // candidates pass and the smaller one wins.
    const gint64 before = offset(wall - 86400), after = offset(wall + 86400);
    std::optional<gint64> first;
    for (gint64 o : {before, offset(wall), after}) {
        const gint64 t = wall - o;
        if (offset(t) == o && (!first || t < *first)) first = t;
    }
    // Example: the zone goes from +1 h to +2 h at 01:00 UTC and 02:30 is asked for. The search
    // runs from 00:30 to 01:30 UTC and ends at 01:00 UTC, which is 03:00 local.
    if (!first && after > before) {
        // Skipped: the first instant with the later offset.
        gint64 lo = wall - after, hi = wall - before;
        // `lo` keeps the earlier offset and `hi` the later one, so once they are one second apart
        // `hi` is the moment of the change.
        while (hi - lo > 1) {
            const gint64 mid = lo + (hi - lo) / 2;
            (offset(mid) == after ? hi : lo) = mid;
        }
        first = hi;
    }
    g_time_zone_unref(zone);
    if (!first) return std::nullopt;
    return fromSeconds(static_cast<double>(*first));
}

bool validDate(int y, int mo, int d, int h, int mi, int sec) {
    // The month is tested first because the GLib call needs a valid one. Hours, minutes and
    // seconds need no lower bound: digits() reads no sign.
    return mo >= 1 && mo <= 12 && d >= 1 &&
           d <= g_date_get_days_in_month(static_cast<GDateMonth>(mo), static_cast<GDateYear>(y)) &&
           h <= 23 && mi <= 59 && sec <= 59;
}

// Date and time of "yyyy-MM-dd" + separator + "HH:mm" [+ ":ss"] from `p`.
bool dateTime(const std::string& s, size_t& p, char separator, bool withSeconds, int (&f)[6]) {
    f[5] = 0;
    if (!digits(s, p, 4, 4, f[0]) || !literal(s, p, '-') || !digits(s, p, 1, 2, f[1]) ||
        !literal(s, p, '-') || !digits(s, p, 1, 2, f[2]) || !literal(s, p, separator) ||
        !digits(s, p, 1, 2, f[3]) || !literal(s, p, ':') || !digits(s, p, 1, 2, f[4]))
        return false;
    if (withSeconds && (!literal(s, p, ':') || !digits(s, p, 1, 2, f[5]))) return false;
    return validDate(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// The whole text in one of the local patterns, in the local zone.
std::optional<TimePoint> localPattern(const std::string& s, char separator, bool withSeconds) {
    size_t p = 0;
    int f[6];
    // Both tests matter: without the second, text left over behind the pattern would be accepted.
    if (!dateTime(s, p, separator, withSeconds, f) || p != s.size()) return std::nullopt;
    return localTime(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// The internet date-time form of ISO 8601 and nothing else: "yyyy-MM-ddTHH:mm:ss" with
// "Z" or an offset "+HH:MM" / "+HHMM"; no fractions, no week or basic forms.
std::optional<TimePoint> isoInternet(const std::string& s) {
    size_t p = 0;
    int f[6];
    // dateTime also takes one-digit months, days and times; the fixed positions force two digits
    // here. The shortest valid text is 19 characters plus "Z".
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':' ||
        !dateTime(s, p, 'T', true, f) || p != 19)
        return std::nullopt;
    int offsetMinutes = 0;
    if (s[p] == 'Z') {
        ++p;
    } else if (s[p] == '+' || s[p] == '-') {
        const int sign = s[p++] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(s, p, 2, 2, oh)) return std::nullopt;
        // The result is ignored on purpose: the colon in the offset is optional.
        literal(s, p, ':');
        if (!digits(s, p, 2, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (p != s.size()) return std::nullopt;
    GDateTime* utc = g_date_time_new_utc(f[0], f[1], f[2], f[3], f[4], f[5]);
    if (!utc) return std::nullopt;
    // The offset is taken away to reach UTC: 12:00 at +02:00 is 10:00 UTC.
    const gint64 seconds = g_date_time_to_unix(utc) - gint64(offsetMinutes) * 60;
    g_date_time_unref(utc);
    return fromSeconds(static_cast<double>(seconds));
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
    // strtol accepts a sign, so a negative part, as in "-1:30", does reach this test.
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    GDateTime* today = g_date_time_new_from_unix_local(seconds.count());
    if (!today) return std::nullopt;
    const int y = g_date_time_get_year(today), mo = g_date_time_get_month(today),
              d = g_date_time_get_day_of_month(today);
    g_date_time_unref(today);
    // The date is that of `now` in the local zone, so the result may lie later than `now`.
    return localTime(y, mo, d, h, m, sec);
}

}  // namespace

std::string dauer(long long seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // Hours do not wrap at a day: 3725 seconds give "1:02" and 90000 give "25:00".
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
    if (auto iso = isoInternet(s)) return iso;
    // Cut to the length of "yyyy-MM-dd HH:mm:ss", so a fraction of a second behind it does not
    // stop the local patterns.
    const std::string head = s.substr(0, 19);
    for (auto [separator, withSeconds] :
         {std::pair{'T', true}, std::pair{' ', true}, std::pair{'T', false},
          std::pair{' ', false}})
        if (auto t = localPattern(head, separator, withSeconds)) return t;
    // These are the lengths of "HH:mm" and "HH:mm:ss"; a shorter "8:30" is not read.
    if ((s.size() == 5 || s.size() == 8) && s.find(':') != std::string::npos)
        return timeOfDay(s, now);
    return std::nullopt;
}

}  // namespace orda::Anzeige
