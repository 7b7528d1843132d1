#pragma once
#include <vector>

#include "platform/system.h"

namespace orda::desk {

// The system log: syslog with the program's name, which the journal picks up.
class Syslog : public SystemLog {
public:
    Syslog();
    ~Syslog() override;
    void log(const std::string& line) override;
};

class DesktopFacts : public SystemFacts {
public:
    std::vector<std::string> preferredLanguages() const override;
    bool reduceTransparency() const override { return false; }  // no such desktop setting
    std::string homeDir() const override;
    std::string downloadsDir() const override;
    std::string resourcesDir() const override;

    // g_get_language_names() order, without "C"/"POSIX" and without the forms that only
    // add an encoding or modifier to one already listed ("de_DE.UTF-8" is "de_DE").
    static std::vector<std::string> fromLocaleNames(const char* const* names);
};

// A rectangle of the screen in logical pixels (GDK's, the same at any GDK_SCALE).
struct ScreenRect {
    long long x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The work areas of the monitors, the primary (else the first) first; empty without any.
// On Wayland GDK knows no work area and gives the monitor's whole rectangle.
std::vector<ScreenRect> workAreas();

// `frame` moved and, where it is larger, shrunk into the work area it overlaps most (the
// first when it overlaps none), `reserve` pixels of that kept free above it for the window
// manager's title bar. Never smaller than `minimum` (width, height), which may then stick out
// to the right and the bottom. Any values, however large, give a frame on that area.
ScreenRect fitFrame(ScreenRect frame, const std::vector<ScreenRect>& areas, long long reserve = 0,
                    ScreenRect minimum = {});

}  // namespace orda::desk
