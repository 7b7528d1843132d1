#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/hub_client.h"
#include "platform/i18n.h"
#include "core/ports.h"
#include "menubar/notify_send.h"
#include "web/web_fenster.h"

namespace orda {

namespace test {
struct Innen;
}

// What the parts above may do with the tray: fill their sections of its menu, have the
// title drawn again, notify, and ask for the status once more.
class Leiste {
public:
    virtual ~Leiste() = default;
    // The tray menu, none before the item exists; sections of the parts above go in.
    virtual Menu* menue() const = 0;
    // Where the section right below the status line and its separator starts.
    virtual int nachStatusZeile() const = 0;
    virtual bool menuIstOffen() const = 0;
    virtual void titelSetzen() = 0;
    virtual void notify(const std::string& title, const std::string& text,
                        const std::string& id) = 0;
    virtual bool mitteilungenNativ() const = 0;  // notifications with actions
    virtual void checkStatus() = 0;
};

struct StatusMenueZustand {
    std::unique_ptr<StatusItem> statusItem;
    std::shared_ptr<Menu> statusMenu;
    MenuItemPtr statusLine;
    MenuItemPtr unreadLine;
    MenuItemPtr dueLine;
    MenuItemPtr loginLine;
    bool nativeNotes = false;
    std::string statusKurz;
    std::optional<std::string> statusArt = "";  // the last poll's status; none when it failed
    Scheduler::TimerId titelTakt = 0;  // the next minute of the title's running time
    bool agentAbgelehnt = false;  // the server refused the tracking agent: nothing is recorded
    bool menuOffen = false;
    std::set<long long> known;
    std::deque<std::pair<std::string, std::string>> hubWartet;  // (id, text)
};

// The tray item with its menu and title, the status poll and the hub's notifications.
class StatusMenue : public Leiste, private StatusMenueZustand {
public:
    using Zustand = StatusMenueZustand;

    // What the parts above put into the tray.
    class Oben {
    public:
        virtual ~Oben() = default;
        virtual void fokusLaden() = 0;
        virtual void erfLaden() = 0;
        virtual bool fokusLaeuft() const = 0;
        virtual bool frageOffen() const = 0;  // a capture question waits for an answer
        // Since when the running to-do runs, when the title shows its time.
        virtual std::optional<TimePoint> laufSeit() const = 0;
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
    ~StatusMenue() override;

    // --- the item (menubar/status_item.cpp)
    void setupStatusItem();
    std::string titel() const;
    void titelSetzen() override;
    void menuWillOpen();
    void menuDidClose();
    bool menuIstOffen() const override { return menuOffen; }
    void refreshLoginLine();
    void toggleLogin();
    Menu* menue() const override {
        return statusItem && statusMenu ? statusMenu.get() : nullptr;
    }
    int nachStatusZeile() const override;

    // --- status poll (menubar/status_poll.cpp)
    void checkStatus() override;
    void statusAnzeigen(const Json& reply, bool ok);
    // The tracking agent was refused (or connected anew): the status line says so.
    void agentZugang(bool abgelehnt);
    static constexpr const char* kAgentAbgelehnt =
        N_("Zeiterfassung läuft nicht: Zugang abgelehnt, bitte neu verbinden");

    // --- hub notifications (menubar/hub_notifications.cpp)
    void checkHub();
    void checkPending();
    static std::string nachtragText(const Json& item);
    void notify(const std::string& title, const std::string& text,
                const std::string& id) override;
    void notificationResponse(const std::string& id, const std::string& action);
    void mitteilungenErlaubt(bool granted) { nativeNotes = granted; }
    bool mitteilungenNativ() const override { return nativeNotes; }

private:
    friend struct test::Innen;
    Ports& ports;
    HubClient& hub;
    Seite& seite_;
    Oben& oben_;
    NotifySend notifySend{ports.processes, ports.scheduler};
};

}  // namespace orda
