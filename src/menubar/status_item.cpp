#include "core/app_delegate.h"
#include "core/text.h"
#include "menubar/anzeige.h"

namespace orda {

void AppDelegate::setupStatusItem() {
    statusItem = ports.app.createStatusItem();
    statusMenu = std::make_shared<Menu>();
    Menu& m = *statusMenu;
    statusLine->setEnabled(false);
    m.add(statusLine);
    m.add(MenuItem::separator());
    m.add(MenuItem::make("Quellhof öffnen", [this] { showWindow(); }));
    m.add(MenuItem::make("Suchen …", [this] { jump("palette()"); }));
    m.add(unreadLine);
    m.add(dueLine);
    m.add(MenuItem::separator());
    if (auto hinweis = hinweisEintrag()) m.add(hinweis);
    loginLine->setAction([this] { toggleLogin(); });
    m.add(loginLine);
    m.add(MenuItem::make("Beenden", [this] { ports.app.terminate(); }));
    if (statusItem) {
        statusItem->setMenuObservers([this] { menuWillOpen(); }, [this] { menuDidClose(); });
        statusItem->setMenu(statusMenu);
    }
    refreshLoginLine();

    Scheduler& timers = ports.scheduler;
    timers.every(30, [this] { fokusLaden(); });
    timers.after(6, [this] {
        fokusLaden();
        erfLaden();
    });
    timers.every(15, [this] { erfLaden(); });
    titelSetzen();
}

std::string AppDelegate::titel() const {
    if (fokusLaeuft) {
        std::string t = " ▶ " + Text::kuerzen(fokusLaeuft->titel, 23);
        if (fokusLaeuft->seit) {
            auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                ports.scheduler.now() - *fokusLaeuft->seit);
            t += " " + Anzeige::dauer(elapsed.count());
        }
        return t;
    }
    if (auto erf = erfTitel()) return " " + *erf;
    if (!statusKurz.empty()) return " " + statusKurz;
    return "";
}

void AppDelegate::titelSetzen() {
    if (statusItem) statusItem->setTitle(titel());
    // The running time is the only part of the title that changes by itself, in whole
    // minutes: refresh when the next minute begins and only while a time shows, so that
    // an idle program does not wake for nothing.
    if (titelTakt) ports.scheduler.cancel(titelTakt);
    titelTakt = 0;
    if (!statusItem || !fokusLaeuft || !fokusLaeuft->seit) return;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             ports.scheduler.now() - *fokusLaeuft->seit)
                             .count();
    const long long bis = ms < 0 ? 60000 - ms : 60000 - ms % 60000;
    titelTakt = ports.scheduler.after(static_cast<double>(bis) / 1000.0, [this] {
        titelTakt = 0;
        titelSetzen();
    });
}

void AppDelegate::menuWillOpen() {
    menuOffen = true;
    if (fokusGeladen < ports.scheduler.now() - std::chrono::seconds(10)) {
        fokusLaden();
        erfLaden();
    }
}

void AppDelegate::menuDidClose() {
    menuOffen = false;
    if (erfMenueWartet) {
        erfMenueWartet = false;
        erfMenue();
    }
    if (fokusWartetDa) {
        fokusWartetDa = false;
        fokusZeigen(fokusWartet);
        fokusWartet.reset();
    }
}

void AppDelegate::refreshLoginLine() {
    if (!ports.loginItem) {
        loginLine->setHidden(true);
        return;
    }
    loginLine->setChecked(ports.loginItem->status() == LoginItem::Enabled);
}

void AppDelegate::toggleLogin() {
    LoginItem* item = ports.loginItem;
    if (!item) return;
    auto error = item->status() == LoginItem::Enabled ? item->disable() : item->enable();
    if (error) {
        Alert alert;
        alert.message = "Autostart ließ sich nicht ändern";
        alert.informative = *error +
                            "\n\nAm besten die App in den Ordner „Programme“ legen und es dort "
                            "noch einmal versuchen.";
        ports.alerts.run(alert);
    }
    refreshLoginLine();
}

}  // namespace orda
