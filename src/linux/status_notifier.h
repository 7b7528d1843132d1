#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/status_item.h"

namespace orda::desk {

class UserActivation;

// How long an opened tray menu counts as open without a "closed" from its host.
struct TrayTimings {
    // For a host that has reported closing before: a safety net only.
    std::chrono::milliseconds closeFallback = std::chrono::seconds(60);
    // For a host that never reported closing (libdbusmenu-gtk panels only send
    // AboutToShow): this long after the host's last sign of the menu.
    std::chrono::milliseconds quietFallback = std::chrono::seconds(10);
};

// The tray item: a StatusNotifierItem with a dbusmenu server on the session bus.
// `iconDir` holds the shipped heart icon; `activate` runs on a primary click, inside
// `activation` (when given) so the window raised by it gets the host's token or click
// time. Without a session bus or a tray host nothing fails; the item registers as
// soon as a host's watcher appears.
std::unique_ptr<StatusItem> makeStatusNotifierItem(const std::string& iconDir,
                                                   std::function<void()> activate,
                                                   UserActivation* activation = nullptr,
                                                   TrayTimings timings = {});

}  // namespace orda::desk
