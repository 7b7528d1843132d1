#include "core/app_delegate.h"
#include "core/server_api.h"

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

std::optional<std::string> AppDelegate::einrichten(const std::string& url) {
    if (auto error = hub.einrichten(url)) return error;
    tries = 0;
    start();
    return std::nullopt;
}

void AppDelegate::sitzungUebernehmen() {
    if (!hub.konfig().password.empty()) return;
    auto host = hub.eigenerHost();
    if (!host || !web) return;
    web->allCookies([this, host = *host](std::vector<Cookie> cookies) {
        for (const auto& cookie : cookies) {
            if (cookie.name != ServerApi::sessionCookie || cookie.domain != host ||
                cookie.value.empty())
                continue;
            if (hub.sitzungJetzt() == cookie.value) return;
            hub.sitzungSetzen(cookie.value);
            fokusLaden();
            erfLaden();
            einrichtung().angemeldet();
            return;
        }
    });
}

}  // namespace orda
