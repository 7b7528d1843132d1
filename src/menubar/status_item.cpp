/*
 * Builds the status menu, keeps the status item's title and state current and switches autostart.
 * The constructor makes the lines that change later; setupStatusItem places them in the menu and
 * starts the timers, so it must run before code that uses statusMenu. titelSetzen works out title
 * and state afresh from the hub, the page and `oben_`, and arms a timer for itself while a running
 * time shows.
 */
#include "menubar/status_menue.h"

#include "platform/i18n.h"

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
    // Without a status item the menu is still built and the timers below still run.
    if (statusItem) {
        statusItem->setMenuObservers([this] { menuWillOpen(); }, [this] { menuDidClose(); });
        statusItem->setMenu(statusMenu);
    }
    refreshLoginLine();

    Scheduler& timers = ports.scheduler;
    timers.every(30, [this] { oben_.fokusLaden(); });
    // A single early load, so the first values do not wait for the 15 and 30 second timers.
    timers.after(6, [this] {
        oben_.fokusLaden();
        oben_.erfLaden();
    });
    timers.every(15, [this] { oben_.erfLaden(); });
    titelSetzen();
}

std::string StatusMenue::titel() const {
    // An empty text from `oben_` still wins over the short status; only nullopt falls through.
    if (auto oben = oben_.titelOben()) return *oben;
    if (!statusKurz.empty()) return " " + statusKurz;
    return "";
}

void StatusMenue::titelSetzen() {
    if (!statusItem) return;
    statusItem->setTitle(titel());
    // The symbol shows the state on panels that draw no label.
    using S = StatusItem::State;
    S state = S::idle;
    // The first match wins, so a missing setup hides an open question, and a question hides a
    // problem. The test for an empty statusArt must stay ahead of the branches that dereference
    // it. A status that matches nothing stays idle.
    if (hub.konfigFehlt() || !hub.hatKonfig() || !hub.hatZugang()) state = S::notSetUp;
    else if (oben_.frageOffen()) state = S::question;
    else if (seite_.wartet() || !statusArt || agentAbgelehnt) state = S::problem;
    else if (oben_.fokusLaeuft() || *statusArt == "arbeit" || *statusArt == "meeting")
        state = S::tracking;
    else if (*statusArt == "pause" || *statusArt == "privat" || *statusArt == "abwesend")
        state = S::paused;
    statusItem->setState(state, statusLine->title());

    // The running time is the only part of the title that changes by itself, in whole
    // minutes: refresh when the next minute begins and only while a time shows, so that
    // an idle program does not wake for nothing.
    if (titelTakt) ports.scheduler.cancel(titelTakt);
    titelTakt = 0;
    const auto seit = oben_.laufSeit();
    if (!seit) return;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(ports.scheduler.now() - *seit)
            .count();
    // At 61500 ms the next minute is 58500 ms away. On an exact minute the wait is a full 60000,
    // never 0, which would fire again at once. A start 500 ms in the future gives 60500.
    const long long bis = ms < 0 ? 60000 - ms : 60000 - ms % 60000;
    titelTakt = ports.scheduler.after(static_cast<double>(bis) / 1000.0, [this] {
        // Cleared first, so that titelSetzen does not cancel a timer that has already fired.
        titelTakt = 0;
        titelSetzen();
    });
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
    // Skips the status line and the separator behind it: with the line at 0, the section begins at
    // 2.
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
    // The state is read again after success and failure alike, so the check mark shows what the
    // login item reports, not what the click intended.
    refreshLoginLine();
}

}  // namespace orda
