#pragma once
#include <functional>
#include <string>

namespace orda {

// Tells the logic when a file may have appeared, so that it need not look on a timer.
class FileWatch {
public:
    virtual ~FileWatch() = default;
    // From now on `look` runs on the main context soon after `path` may have been created
    // or changed: once `pollSeconds` after this call (the file may be there already), then
    // when the desktop reports a change, and every `pollSeconds` only where the file's
    // folder cannot be watched. It may run without a change: `look` checks the file itself.
    virtual void watch(const std::string& path, double pollSeconds, std::function<void()> look) = 0;
};

}  // namespace orda
