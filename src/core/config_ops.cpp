#include <sys/stat.h>

#include <filesystem>

#include "core/app_delegate.h"

namespace orda {

std::string AppDelegate::appJson() const { return ConfigFile::path(ports.facts.homeDir()); }

std::optional<Config> AppDelegate::loadConfigOhneAnlegen() const {
    return ConfigFile::read(appJson());
}

Config AppDelegate::loadConfig() {
    std::string refused;
    if (auto config = ConfigFile::read(appJson(), &refused)) return *config;
    // Only a file that is there but not read gets a line; an invalid one stays silent.
    if (!refused.empty()) ports.log.log(appJson() + " nicht gelesen: " + refused);
    std::error_code ec;
    cfgFehlt = !std::filesystem::exists(std::filesystem::symlink_status(appJson(), ec));
    const std::string folder = ConfigFile::folder(ports.facts.homeDir());
    std::filesystem::create_directories(ports.facts.homeDir(), ec);
    ::mkdir(folder.c_str(), 0700);  // an existing folder is left as it is
    return ConfigFile::defaults();
}

std::optional<std::string> AppDelegate::einrichten(const std::string& url) {
    Config config{url, "", "", std::nullopt};
    if (auto error = ConfigFile::create(appJson(), config))
        return "Einstellungen ließen sich nicht speichern: " + *error;
    cfg = config;
    cfgFehlt = false;
    tries = 0;
    fokusGesperrtFuer.reset();
    start();
    return std::nullopt;
}

}  // namespace orda
