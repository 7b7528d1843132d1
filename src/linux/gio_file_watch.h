#pragma once
#include <memory>
#include <vector>

#include "platform/file_watch.h"

namespace orda::desk {

// Files watched through GIO's file monitor (inotify on Linux): the process wakes only
// when something happens in the file's folder. Where the folder is missing, remote or
// cannot be monitored, it looks on a timer instead until it can watch.
class GioFileWatch : public FileWatch {
public:
    GioFileWatch();
    ~GioFileWatch() override;
    GioFileWatch(const GioFileWatch&) = delete;
    GioFileWatch& operator=(const GioFileWatch&) = delete;

    void watch(const std::string& path, double pollSeconds, std::function<void()> look) override;

    // How many watches currently look on a timer (for tests and the bench's reading).
    int polling() const;

    struct Watch;

private:
    std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace orda::desk
