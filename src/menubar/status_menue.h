#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/hub_client.h"
#include "core/ports.h"
#include "menubar/notify_send.h"
#include "web/web_fenster.h"

namespace orda {

namespace test {
struct Innen;
}

struct StatusMenueZustand {
    std::unique_ptr<StatusItem> statusItem;
    std::shared_ptr<Menu> statusMenu;
    MenuItemPtr statusLine;
    MenuItemPtr unreadLine;
    MenuItemPtr dueLine;
    MenuItemPtr loginLine;
    bool nativeNotes = false;
    std::string statusKurz;
    bool menuOffen = false;
    std::set<long long> known;
    std::deque<std::pair<std::string, std::string>> hubWartet;  // (id, text)
};

// The tray item with its menu and title, the status poll and the hub's notifications.
class StatusMenue : private StatusMenueZustand {
public:
    using Zustand = StatusMenueZustand;

    // What the parts above put into the tray.
    class Oben {
    public:
        virtual ~Oben() = default;
        virtual void fokusLaden() = 0;
        virtual void erfLaden() = 0;
        virtual bool fokusLaeuft() const = 0;
        // The title's text from above (a running to-do, the capture state), if any.
        virtual std::optional<std::string> titelOben() const = 0;
        virtual void menuAuf() = 0;
        virtual void menuZu() = 0;  // what waited while it was open
        virtual MenuItemPtr hinweisEintrag() = 0;
        // True when a notification of the capture questions took the answer.
        virtual bool mitteilungAntwort(const std::string& id, const std::string& action) = 0;
    };

    // Hub items not yet announced: a poll announces at most kMeldungenJeAbfrage.
    static constexpr size_t kMeldungenJeAbfrage = 10;
    static constexpr size_t kHubRueckstand = 100;

    StatusMenue(Ports& ports, HubClient& hub, Seite& seite, Oben& oben);
    ~StatusMenue();

    // --- the item (menubar/status_item.cpp)
    void setupStatusItem();
    std::string titel() const;
    void titelSetzen();
    void menuWillOpen();
    void menuDidClose();
    bool menuIstOffen() const { return menuOffen; }
    void refreshLoginLine();
    void toggleLogin();
    // The tray menu, none before the item exists; sections of the parts above go in.
    Menu* menue() const { return statusItem && statusMenu ? statusMenu.get() : nullptr; }
    // Where the section right below the status line and its separator starts.
    int nachStatusZeile() const;

    // --- status poll (menubar/status_poll.cpp)
    void checkStatus();
    void statusAnzeigen(const Json& reply, bool ok);

    // --- hub notifications (menubar/hub_notifications.cpp)
    void checkHub();
    void checkPending();
    static std::string nachtragText(const Json& item);
    void notify(const std::string& title, const std::string& text, const std::string& id);
    void notificationResponse(const std::string& id, const std::string& action);
    void mitteilungenErlaubt(bool granted) { nativeNotes = granted; }
    bool mitteilungenNativ() const { return nativeNotes; }

private:
    friend struct test::Innen;
    Ports& ports;
    HubClient& hub;
    Seite& seite_;
    Oben& oben_;
    NotifySend notifySend{ports.processes, ports.scheduler};
};

}  // namespace orda
