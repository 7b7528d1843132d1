#include <sys/stat.h>

#include <filesystem>

#include "core/hub_client.h"
#include "platform/i18n.h"

namespace orda {

std::string HubClient::appJson() const { return ConfigFile::path(facts_.homeDir()); }

std::optional<Config> HubClient::loadConfigOhneAnlegen() const {
    return ConfigFile::read(appJson());
}

Config HubClient::loadConfig() {
    std::string refused;
    if (auto config = ConfigFile::read(appJson(), &refused)) return *config;
    // Only a file that is there but not read gets a line; an invalid one stays silent.
    if (!refused.empty()) log_.log(appJson() + " nicht gelesen: " + refused);
    std::error_code ec;
    cfgFehlt = !std::filesystem::exists(std::filesystem::symlink_status(appJson(), ec));
    const std::string folder = ConfigFile::folder(facts_.homeDir());
    std::filesystem::create_directories(facts_.homeDir(), ec);
    ::mkdir(folder.c_str(), 0700);  // an existing folder is left as it is
    return ConfigFile::defaults();
}

std::optional<std::string> HubClient::einrichten(const std::string& url) {
    Config config{url, "", "", std::nullopt};
    if (auto error = ConfigFile::create(appJson(), config))
        return einsetzen(_("Einstellungen ließen sich nicht speichern: %s"), {*error});
    cfg = config;
    cfgFehlt = false;
    fokusGesperrtFuer.reset();
    return std::nullopt;
}

void HubClient::neuLesen() {
    if (!cfgFehlt)
        if (auto fresh = loadConfigOhneAnlegen()) cfg = *fresh;
}

}  // namespace orda
