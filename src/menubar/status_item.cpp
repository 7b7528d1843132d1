#include "menubar/status_menue.h"

#include "core/i18n.h"

namespace orda {

StatusMenue::StatusMenue(Ports& p, HubClient& hub, Seite& seite, Oben& oben)
    : ports(p), hub(hub), seite_(seite), oben_(oben) {
    statusLine = MenuItem::make(_("Noch kein Stand"));
    unreadLine = MenuItem::make(_("Mitteilungen"));
    dueLine = MenuItem::make(_("Aufgaben"));
    loginLine = MenuItem::make(_("Beim Anmelden starten"));
    unreadLine->setAction([this] { seite_.jump("go('mitteilungen')"); });
    dueLine->setAction([this] { seite_.jump("go('aufgaben')"); });
}

StatusMenue::~StatusMenue() = default;

void StatusMenue::setupStatusItem() {
    statusItem = ports.app.createStatusItem();
    statusMenu = std::make_shared<Menu>();
    Menu& m = *statusMenu;
    statusLine->setEnabled(false);
    m.add(statusLine);
    m.add(MenuItem::separator());
    m.add(MenuItem::make(_("Quellhof öffnen"), [this] { seite_.showWindow(); }));
    m.add(MenuItem::make(_("Suchen …"), [this] { seite_.jump("palette()"); }));
    m.add(unreadLine);
    m.add(dueLine);
    m.add(MenuItem::separator());
    if (auto hinweis = oben_.hinweisEintrag()) m.add(hinweis);
    loginLine->setAction([this] { toggleLogin(); });
    m.add(loginLine);
    m.add(MenuItem::make(_("Beenden"), [this] { ports.app.terminate(); }));
    if (statusItem) {
        statusItem->setMenuObservers([this] { menuWillOpen(); }, [this] { menuDidClose(); });
        statusItem->setMenu(statusMenu);
    }
    refreshLoginLine();

    Scheduler& timers = ports.scheduler;
    timers.every(30, [this] { oben_.fokusLaden(); });
    timers.every(5, [this] {
        if (oben_.fokusLaeuft()) titelSetzen();
    });
    timers.after(6, [this] {
        oben_.fokusLaden();
        oben_.erfLaden();
    });
    timers.every(15, [this] { oben_.erfLaden(); });
    titelSetzen();
}

std::string StatusMenue::titel() const {
    if (auto oben = oben_.titelOben()) return *oben;
    if (!statusKurz.empty()) return " " + statusKurz;
    return "";
}

void StatusMenue::titelSetzen() {
    if (statusItem) statusItem->setTitle(titel());
}

void StatusMenue::menuWillOpen() {
    menuOffen = true;
    oben_.menuAuf();
}

void StatusMenue::menuDidClose() {
    menuOffen = false;
    oben_.menuZu();
}

int StatusMenue::nachStatusZeile() const {
    const int line = statusMenu->indexOf(statusLine);
    return line >= 0 ? line + 2 : 1;
}

void StatusMenue::refreshLoginLine() {
    if (!ports.loginItem) {
        loginLine->setHidden(true);
        return;
    }
    loginLine->setChecked(ports.loginItem->status() == LoginItem::Enabled);
}

void StatusMenue::toggleLogin() {
    LoginItem* item = ports.loginItem;
    if (!item) return;
    auto error = item->status() == LoginItem::Enabled ? item->disable() : item->enable();
    if (error) {
        Alert alert;
        alert.message = _("Autostart ließ sich nicht ändern");
        alert.informative = *error + _("\n\nAm besten die App in den Ordner „Programme“ legen und "
                                       "es dort noch einmal versuchen.");
        ports.alerts.run(alert);
    }
    refreshLoginLine();
}

}  // namespace orda
