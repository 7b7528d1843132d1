#pragma once
#include <string>
#include <vector>

#include "core/hub_client.h"
#include "platform/alert.h"
#include "platform/menu.h"

namespace orda {

using MenuItemPtr = std::shared_ptr<MenuItem>;

namespace test {
struct Innen;
}

struct HinweiseZustand {
    std::vector<MenuItemPtr> hinweisMenue;
};

// The booking-hint mode: the entry "Hinweise zur Buchung" in the application menu and
// the tray menu, and the mode it keeps in app.json.
class Hinweise : private HinweiseZustand {
public:
    using Zustand = HinweiseZustand;
    Hinweise(const HubClient& hub, Alerts& alerts) : hub_(hub), alerts_(alerts) {}

    std::string hinweisModus() const;
    MenuItemPtr hinweisEintrag();  // one more entry; all entries follow the mode
    void hinweisSetzen(const MenuItem& item);
    void hinweisHaken();

private:
    friend struct test::Innen;
    const HubClient& hub_;
    Alerts& alerts_;
};

}  // namespace orda
