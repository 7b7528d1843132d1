#include "linux/system.h"

#include <glib.h>
#include <syslog.h>

#include <algorithm>

#include "linux/glib_util.h"
#include "linux/resources.h"

namespace orda::desk {

Syslog::Syslog() { openlog("orda-viza", LOG_PID, LOG_USER); }

Syslog::~Syslog() { closelog(); }

void Syslog::log(const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); }

std::vector<std::string> DesktopFacts::fromLocaleNames(const char* const* names) {
    std::vector<std::string> languages;
    for (; names && *names; ++names) {
        std::string name = *names;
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
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    GChars fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

std::string DesktopFacts::resourcesDir() const { return desk::resourcesDir(); }

}  // namespace orda::desk
