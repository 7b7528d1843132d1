#pragma once
#include <optional>
#include <string>

namespace orda {

struct Config {
    std::string url;
    std::string user;
    std::string password;
    std::optional<std::string> server_dir;

    bool operator==(const Config&) const = default;
};

// The connection settings file "~/.orda-zeit/app.json".
namespace ConfigFile {

Config defaults();
std::string folder(const std::string& home);
std::string path(const std::string& home);

// The record a file's text describes; nothing when it is no valid record.
std::optional<Config> decode(const std::string& text);
// Pretty-printed, slashes unescaped, no "server_dir" when absent.
std::string encode(const Config& config);

// Files larger than this are refused as unreadable.
inline constexpr size_t kMaxBytes = 1 << 20;

// The whole text of a regular file (a symlink to one counts) of at most kMaxBytes, opened
// without blocking, so a FIFO, a device or a directory cannot stall or flood the reader.
// Nothing when it is missing or refused; `refused` then tells why, when it exists.
// `mode` receives the file's permission bits.
std::optional<std::string> readText(const std::string& file, std::string* refused = nullptr,
                                    unsigned* mode = nullptr);

// Read and decode only: no side effects.
std::optional<Config> read(const std::string& file, std::string* refused = nullptr);
// Creates the file (never replaces one), mode 0600. Nothing on success, else the
// system's description of the error.
std::optional<std::string> create(const std::string& file, const Config& config);

}  // namespace ConfigFile
}  // namespace orda
