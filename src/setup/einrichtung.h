#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/probes.h"
#include "platform/scheduler.h"
#include "platform/setup_window.h"
#include "setup/agent_dienst.h"

namespace orda {

class HubClient;
class StatusMenue;
class WebFenster;
struct Ports;

// Targets of the "Programme und Browser" permission on this desktop.
struct Erlaubnis {
    // The accessibility bus stands in for the scripting target of the original.
    static constexpr const char* systemEvents = "org.a11y.Bus";
    static const std::vector<std::string>& browser();  // desktop ids, in order
};

// One row of the setup window; draws through the window only what changed.
class EinrichtungZeile {
public:
    EinrichtungZeile(std::string id, std::string titel) : id(std::move(id)), titel(std::move(titel)) {}
    void setzen(bool fertig, const std::string& text, const std::optional<std::string>& knopf);
    void zeigen(bool sichtbar);

    std::string id, titel;
    SetupWindow* fenster = nullptr;
    std::string text;
    bool fertig = false;
    std::string knopfTitel;
    std::string knopfName;  // accessible name of the button
    bool knopfSichtbar = false;
    bool sichtbar = true;
    std::function<void()> klick;

private:
    bool gezeichnet_ = false;
    bool sichtbarGesetzt_ = false;
};

namespace test {
struct Innen;
}

// What the setup window shows and is doing; only Einrichtung holds it.
struct EinrichtungZustand {
    std::unique_ptr<SetupWindow> fenster;
    std::optional<Scheduler::TimerId> takt;
    std::map<std::string, EinrichtungZeile> zeilen;
    int mitteilung = 0;
    std::map<std::string, int> autoCodes;  // `auto` of the description
    bool titelGefragt = false;
    bool verbindet = false;
    bool laeuftAlles = false;
    bool prueft = false;
    bool adressePrueft = false;  // one address check at a time: a second "Weiter" waits for it
    bool zurueckNachAnmeldung = false;  // bring the window to the front after the next check
    AgentDienst::Stand agentStand = AgentDienst::Stand::aus;
    bool adressZeileSichtbar = false;
    std::string hinweisText;
    bool hinweisSichtbar = false;
    std::string allesTitel;
    bool allesAn = true;
};

// The setup window's controller: rows, periodic checks and the actions behind its buttons.
class Einrichtung : private EinrichtungZustand {
public:
    using Zustand = EinrichtungZustand;
    Einrichtung(Ports& ports, HubClient& hub, WebFenster& fenster, StatusMenue& status,
                AgentDienst& agent);
    ~Einrichtung();
    Einrichtung(const Einrichtung&) = delete;
    Einrichtung& operator=(const Einrichtung&) = delete;

    void beimStart(bool neu);
    void zeigen();
    void pruefen();
    // The web session became known: a check, and the window back in front when it was
    // open asking the user to sign in in the main window ("then continue here").
    void angemeldet();
    void schliessen();
    void fensterGeschlossen();  // windowWillClose

    // --- actions
    void verbinden();
    void pythonInstallieren();
    void titelErlauben();
    void automationErlauben(std::function<void()> weiter = nullptr);
    void automationFragen(std::function<void()> weiter);  // without the refusal test
    void mitteilungErlauben(std::function<void()> weiter = nullptr);
    void mikroErlauben(std::function<void()> weiter = nullptr);
    void autostart();
    void adresseFertig();
    void allesErlauben();

    // Normalised server address (scheme, host, port), or none when it is not acceptable.
    static std::optional<std::string> ziel(const std::string& text);
    // The window-title state leaves the user something to do.
    static bool fragbar(Probes::Stand stand);
    // The address field's first content: the resources' adresse.txt, trimmed.
    std::string standardAdresse() const;
    void zeichnen();

private:
    friend struct test::Innen;
    void bauen();
    void pruefungStarten();
    void nachpruefen();  // re-check when possible
    void hinweis(const std::string& text);
    void hinweisLeeren();
    void setzeAlles(const std::string& titel, bool an);
    template <class F>
    std::function<void()> schwach(F f);

    Ports& ports_;
    HubClient& hub_;
    WebFenster& fenster_;
    StatusMenue& status_;
    AgentDienst& agent_;
    std::shared_ptr<int> lebt_ = std::make_shared<int>(0);
};

}  // namespace orda
