#pragma once
#include <string>

#include "platform/login_item.h"

namespace orda::desk {

// The XDG autostart entry ~/.config/autostart/de.tannvolk.OrdaViza.desktop.
class Autostart : public LoginItem {
public:
    // `program`: the absolute path of this program; empty when it is unknown.
    explicit Autostart(std::string program);
    Status status() const override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

    static std::string entryPath();

private:
    std::string program_;
};

}  // namespace orda::desk
