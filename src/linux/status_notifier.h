#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/status_item.h"

namespace orda::desk {

// The tray item: a StatusNotifierItem with a dbusmenu server on the session bus.
// `iconDir` holds the shipped heart icon; `activate` runs on a primary click.
std::unique_ptr<StatusItem> makeStatusNotifierItem(const std::string& iconDir,
                                                   std::function<void()> activate);

}  // namespace orda::desk
