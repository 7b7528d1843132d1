#pragma once
#include <optional>
#include <string>

namespace orda {

// An absolute URL split into its parts, kept percent-encoded as written.
struct Url {
    std::string scheme;
    std::string userinfo;
    std::string host;  // empty when the address has none
    int port = -1;     // -1 when the address names none
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<Url> parse(const std::string& text);
    std::string toString() const;

    // The same address with another path and query; the fragment kept only on request.
    Url withPath(std::string newPath, std::optional<std::string> newQuery = std::nullopt,
                 bool keepFragment = false) const;
};

// The host of an address, or nothing when it is no valid URL or has none.
std::optional<std::string> urlHost(const std::string& text);

}  // namespace orda
