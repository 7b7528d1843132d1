#include "core/app_delegate.h"
#include "tracking/hinweis_datei.h"

namespace orda {

std::string AppDelegate::hinweisModus() const {
    return HinweisDatei::lesen(appJson()).value_or("beides");
}

MenuItemPtr AppDelegate::hinweisEintrag() {
    auto submenu = std::make_shared<Menu>("Hinweise zur Buchung");
    for (auto [titel, modus] : {std::pair{"Aus", "aus"}, std::pair{"Nur beim Wechsel", "wechsel"},
                                std::pair{"Wechsel und Erinnerung", "beides"}}) {
        auto item = MenuItem::make(titel);
        item->setRepresented(modus);
        std::weak_ptr<MenuItem> weak = item;
        item->setAction([this, weak] {
            if (auto self = weak.lock()) hinweisSetzen(*self);
        });
        submenu->add(item);
        // The entry stands in the application menu and in the tray menu: both sets follow.
        hinweisMenue.push_back(item);
    }
    auto entry = MenuItem::make("Hinweise zur Buchung");
    entry->setSubmenu(submenu);
    hinweisHaken();
    return entry;
}

void AppDelegate::hinweisSetzen(const MenuItem& item) {
    if (!item.represented().is_string()) return;
    if (HinweisDatei::schreiben(appJson(), item.represented().get<std::string>())) {
        Alert alert;
        alert.message = "Einstellung ließ sich nicht speichern.";
        ports.alerts.run(alert);
    }
    hinweisHaken();
}

void AppDelegate::hinweisHaken() {
    const std::string modus = hinweisModus();
    for (const auto& item : hinweisMenue)
        item->setChecked(item->represented().is_string() &&
                         item->represented().get<std::string>() == modus);
}

}  // namespace orda
