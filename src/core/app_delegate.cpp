#include "core/app_delegate.h"

namespace orda {

AppDelegate::AppDelegate(Ports p)
    : statusLine(MenuItem::make("Noch kein Stand")),
      unreadLine(MenuItem::make("Mitteilungen")),
      dueLine(MenuItem::make("Aufgaben")),
      loginLine(MenuItem::make("Beim Anmelden starten")),
      karte(p.scheduler, p.cards),
      agent(p.processes, p.scheduler, p.log, p.facts),
      ports(p) {
    unreadLine->setAction([this] { jump("go('mitteilungen')"); });
    dueLine->setAction([this] { jump("go('aufgaben')"); });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::deutschFuer(const std::vector<std::string>& languages) {
    return languages.empty() || languages.front().rfind("de", 0) == 0;
}

bool AppDelegate::einrDeutsch() const {
    if (!einrDeutsch_) einrDeutsch_ = deutschFuer(ports.facts.preferredLanguages());
    return *einrDeutsch_;
}

Einrichtung& AppDelegate::einrichtung() {
    if (!einrichtung_) einrichtung_ = std::make_unique<Einrichtung>(*this, agent);
    return *einrichtung_;
}

}  // namespace orda
