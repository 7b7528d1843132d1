#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/status_item.h"

namespace orda::desk {

// The tray item: a StatusNotifierItem with a dbusmenu server on the session bus.
// `iconDir` holds the shipped heart icon; `activate` runs on a primary click.
// An open menu that the host never reports closed counts as closed after
// `closeFallback`. Without a session bus or a tray host nothing fails; the item
// registers as soon as a host's watcher appears.
std::unique_ptr<StatusItem> makeStatusNotifierItem(
    const std::string& iconDir, std::function<void()> activate,
    std::chrono::milliseconds closeFallback = std::chrono::seconds(60));

}  // namespace orda::desk
