#pragma once
#include <functional>
#include <optional>
#include <string>

namespace orda {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual void openUrl(const std::string& url) = 0;          // the desktop's default handler
    virtual void revealFile(const std::string& path) = 0;      // selected in the file viewer
    virtual void setBadge(std::optional<long long> count) = 0;  // none: no badge
    virtual void requestAttention() = 0;
    // Like openUrl; `done(accepted)` runs later on the main context with whether a
    // handler took the address.
    virtual void openUrlChecked(const std::string& url, std::function<void(bool)> done) {
        openUrl(url);
        done(true);
    }
};

}  // namespace orda
