#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/file_watch.h"

namespace orda::desk {

// Files watched through GIO's file monitor (inotify on Linux): the process wakes only
// when something happens in the file's folder. Where the folder is missing, remote or
// cannot be monitored, it looks on a timer instead until it can watch.
class GioFileWatch : public FileWatch {
public:
    // `deliver` hands each look to the logic (through the scheduler, so that a look waits
    // while the scheduler is held); without it a look runs at once.
    using Deliver = std::function<void(std::function<void()>)>;
    explicit GioFileWatch(Deliver deliver = {});
    ~GioFileWatch() override;
    GioFileWatch(const GioFileWatch&) = delete;
    GioFileWatch& operator=(const GioFileWatch&) = delete;

    void watch(const std::string& path, double pollSeconds, std::function<void()> look) override;

    // How many watches currently look on a timer (for tests and the bench's reading).
    int polling() const;

    struct Watch;

private:
    Deliver deliver_;
    std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace orda::desk
