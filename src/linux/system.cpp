/*
 * Gives the rest of the program its view of the desktop: a log, the user's languages and folders,
 * and the geometry that keeps a window on a screen. workAreas() lists the usable monitor
 * rectangles with the preferred one in front, and fitFrame() relies on that order when a frame
 * overlaps none of them. fitFrame() itself asks GDK nothing, so it works on plain numbers.
 */
#include "linux/system.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <syslog.h>

#include <algorithm>
#include <limits>

#include "linux/glib_util.h"
#include "linux/resources.h"

namespace orda::desk {

Syslog::Syslog() { openlog("orda-viza", LOG_PID, LOG_USER); }

Syslog::~Syslog() { closelog(); }

// The line goes in as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void Syslog::log(const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); }

std::vector<std::string> DesktopFacts::fromLocaleNames(const char* const* names) {
    std::vector<std::string> languages;
    for (; names && *names; ++names) {
        std::string name = *names;
        // Cut at the first dot or at sign: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE", and
        // the search below then keeps one of them, at its first position.
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") continue;
        if (std::find(languages.begin(), languages.end(), name) == languages.end())
            languages.push_back(name);
    }
    return languages;
}

std::vector<std::string> DesktopFacts::preferredLanguages() const {
    return fromLocaleNames(g_get_language_names());
}

std::string DesktopFacts::homeDir() const { return g_get_home_dir(); }

std::string DesktopFacts::downloadsDir() const {
    // GLib gives null when no download folder is configured; the fallback is then built under the
    // home directory, without checking that it exists.
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    GChars fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

std::string DesktopFacts::resourcesDir() const { return desk::resourcesDir(); }

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return areas;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    auto add = [&](GdkMonitor* monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0 && area.height > 0)
            areas.push_back({area.x, area.y, area.width, area.height});
    };
    if (primary) add(primary);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != primary)
            add(monitor);
    return areas;
}

ScreenRect fitFrame(ScreenRect frame, const std::vector<ScreenRect>& areas, long long reserve,
                    ScreenRect minimum) {
    if (areas.empty()) return frame;
    // Values from a settings file can be anything: bring them into a range where the sums
    // below cannot overflow.
    constexpr long long kFar = 1LL << 40;
    auto bound = [](long long v, long long lo, long long hi) { return std::clamp(v, lo, hi); };
    frame.x = bound(frame.x, -kFar, kFar);
    frame.y = bound(frame.y, -kFar, kFar);
    frame.width = bound(frame.width, 1, kFar);
    frame.height = bound(frame.height, 1, kFar);
    const ScreenRect* best = &areas.front();
    long long most = 0;
    for (const auto& area : areas) {
        const long long w = std::min(frame.x + frame.width, area.x + area.width) -
                            std::max(frame.x, area.x);
        const long long h = std::min(frame.y + frame.height, area.y + area.height) -
                            std::max(frame.y, area.y);
        if (w > 0 && h > 0 && w * h > most) {
            most = w * h;
            best = &area;
        }
    }
    const ScreenRect& area = *best;
    // The reserve takes at most a quarter of the height. With an area of 1920x1080 at 0,0 and a
    // reserve of 40, top is 40 and room 1040; a frame of 800x600 at 1800,1000 then moves to
    // 1120,480.
    const long long top = area.y + std::min(reserve, area.height / 4);
    const long long room = area.y + area.height - top;
    frame.width = std::max(std::min(frame.width, area.width), minimum.width);
    frame.height = std::max(std::min(frame.height, room), minimum.height);
    // The inner max keeps the upper bound from falling below the lower one when the minimum is
    // wider than the area; std::clamp needs that order.
    frame.x = bound(frame.x, area.x, std::max(area.x, area.x + area.width - frame.width));
    frame.y = bound(frame.y, top, std::max(top, top + room - frame.height));
    return frame;
}

}  // namespace orda::desk
