#include "platform/http.h"

#include <glib.h>

namespace orda {

void HttpRequest::setHeader(const std::string& name, const std::string& value) {
    for (auto& [key, existing] : headers)
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0) {
            existing = value;
            return;
        }
    headers.emplace_back(name, value);
}

std::optional<std::string> HttpRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

}  // namespace orda
