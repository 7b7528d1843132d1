#pragma once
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

}  // namespace orda::desk
