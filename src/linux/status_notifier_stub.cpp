// Placeholder until the tray item lands: no tray, the window stays usable.
#include "linux/status_notifier.h"

namespace orda::desk {
namespace {
class NoTray : public StatusItem {
public:
    void setTitle(const std::string&) override {}
    void setMenu(std::shared_ptr<Menu>) override {}
    void setMenuObservers(std::function<void()>, std::function<void()>) override {}
};
}  // namespace

std::unique_ptr<StatusItem> makeStatusNotifierItem(const std::string&, std::function<void()>) {
    return std::make_unique<NoTray>();
}

}  // namespace orda::desk
