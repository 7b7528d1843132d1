#include "core/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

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
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (refused) *refused = why;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for good.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return refuse(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("keine gewöhnliche Datei");
    }
    if (st.st_size > static_cast<off_t>(kMaxBytes)) {
        ::close(fd);
        return refuse("größer als " + std::to_string(kMaxBytes) + " Bytes");
    }
    if (mode) *mode = st.st_mode & 07777;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            return refuse(error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // The file may grow after fstat.
        if (text.size() > kMaxBytes) {
            ::close(fd);
            return refuse("größer als " + std::to_string(kMaxBytes) + " Bytes");
        }
    }
    ::close(fd);
    return text;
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
