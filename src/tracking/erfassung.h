#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/karte.h"
#include "core/hub_client.h"
#include "core/ports.h"
#include "menubar/status_menue.h"
#include "tracking/hinweise.h"
#include "web/web_fenster.h"

namespace orda {

namespace test {
struct Innen;
}

struct ErfassungZustand {
    std::optional<Json> erfZustand;
    bool erfLaedt = false;
    std::set<long long> erfGezeigt;
    std::vector<MenuItemPtr> erfItems;
    bool erfMenueWartet = false;
    std::optional<long long> karteFrage;
    long long hinweisGezeigt = 0;
};

// The capture state: its questions on the card, in the tray menu and in notifications,
// their answers, the measurement warning and the booking hints it brings.
class Erfassung : private ErfassungZustand {
public:
    using Zustand = ErfassungZustand;

    // What capture needs from today's to-dos.
    class Oben {
    public:
        virtual ~Oben() = default;
        virtual void fokusLaden() = 0;
        // A failed hub operation is said, and what it touched is loaded again.
        virtual void fokusFertig(int status, const std::optional<Json>& answer,
                                 const std::string& aktion) = 0;
    };

    Erfassung(Ports& ports, HubClient& hub, Seite& seite, Leiste& leiste, Karte& karte,
              Hinweise& hinweise, Oben& oben);

    // --- state and title (tracking/erfassung.cpp)
    void erfLaden();
    void erfZeigen();
    const Json* erfFrage() const;  // erfZustand["frage"] when it is an object
    std::optional<std::string> erfTitel() const;
    void erfRegel(long long id, bool an);

    // --- the tray section (tracking/erf_menue.cpp)
    void erfMenue();
    void erfMenueBald();  // now, or once the open menu closed
    // The tray item that gives the question's card the keyboard.
    static const char* const kKarteBeantworten;
    std::vector<MenuItemPtr> erfAbschnitt();  // the items erfMenue puts at the top
    void erfMenueKlick(const MenuItem& item);
    void erfMenueAnderes(const MenuItem& item);
    void menuZu();  // the section that waited for the menu to close

    // --- questions and answers (tracking/erf_antwort.cpp)
    void frageZeigen(const Json& frage, long long id);
    void frageMitteilen(const Json& frage, long long id);
    static bool mitteilen(const Json& frage);  // the server marked it for a notification
    void zieleHolen(std::function<void(std::optional<Json>)> fertig);
    void erfAntwort(long long id, Json antwort);
    void erfZielFuer(long long taskId, std::function<void(bool)> fertig);
    void zwischenzeitWaehlen(long long id);
    void erfDialogOeffnen(long long id);
    void erfAuswahl(long long id);
    bool erfMitteilungAntwort(const std::string& id, const std::string& action);

    // --- warning and booking hints (tracking/hinweise.cpp)
    bool warnungZeigen();
    void hinweisZeigen();
    void hinweisAendern(const Json& hinweis);
    void gebucht(int status, const std::optional<Json>& answer, const std::string& text);
    void meldenKurz(const std::string& text);

private:
    friend struct test::Innen;
    void fokusLaden() { oben_.fokusLaden(); }
    void fokusFertig(int status, const std::optional<Json>& answer, const std::string& aktion) {
        oben_.fokusFertig(status, answer, aktion);
    }
    std::string hinweisModus() const { return hinweise_.hinweisModus(); }

    Ports& ports;
    HubClient& hub;
    Seite& seite_;
    Leiste& leiste_;
    Karte& karte;
    Hinweise& hinweise_;
    Oben& oben_;
};

}  // namespace orda
