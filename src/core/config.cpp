#include "core/config.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/datei.h"

namespace orda::ConfigFile {

using nlohmann::json;

Config defaults() { return Config{"http://127.0.0.1:8800/app", "", "", std::nullopt}; }

std::string folder(const std::string& home) { return home + "/.orda-zeit"; }
std::string path(const std::string& home) { return folder(home) + "/app.json"; }

std::optional<Config> decode(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    Config config;
    for (auto [key, field] : {std::pair{"url", &config.url}, std::pair{"user", &config.user},
                              std::pair{"password", &config.password}}) {
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    // Optional: missing, null or of another type all mean "no local server".
    if (auto it = doc.find("server_dir"); it != doc.end() && it->is_string())
        config.server_dir = it->get<std::string>();
    return config;
}

std::string encode(const Config& config) {
    json doc = {{"url", config.url}, {"user", config.user}, {"password", config.password}};
    if (config.server_dir) doc["server_dir"] = *config.server_dir;
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<std::string> readText(const std::string& file, std::string* refused,
                                    unsigned* mode) {
    auto stand = Datei::lesen(file, kMaxBytes, refused);
    if (!stand) return std::nullopt;
    if (mode) *mode = stand->mode;
    return std::move(stand->text);
}

std::optional<Config> read(const std::string& file, std::string* refused) {
    auto text = readText(file, refused);
    if (!text) return std::nullopt;
    return decode(*text);
}

std::optional<std::string> create(const std::string& file, const Config& config) {
    return Datei::anlegen(file, encode(config), 0600);
}

}  // namespace orda::ConfigFile
