#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/hub_client.h"
#include "core/ports.h"
#include "menubar/status_menue.h"
#include "tracking/erfassung.h"

namespace orda {

namespace test {
struct Innen;
}

struct FokusLauf {
    std::string titel;
    std::optional<TimePoint> seit;
};

struct FokusZustand {
    std::optional<FokusLauf> fokusLaeuft;
    std::vector<MenuItemPtr> fokusItems;
    bool fokusWartetDa = false;
    std::optional<Json> fokusWartet;
    TimePoint fokusGeladen = TimePoint::min();
    bool fokusLaedt = false;
    bool fokusSendet = false;  // a start or stop is on its way: further clicks wait for it
};

// Today's to-dos in the tray menu: which one runs, starting and stopping them.
class Fokus : private FokusZustand {
public:
    using Zustand = FokusZustand;
    Fokus(Ports& ports, HubClient& hub, Leiste& leiste, Erfassung& erfassung);

    void fokusLaden();
    void fokusZeigen(const std::optional<Json>& reply);
    void fokusKlick(const MenuItem& item);
    void fokusStop();
    void fokusFertig(int status, const std::optional<Json>& answer, const std::string& aktion);
    std::string heute() const;  // today's date, "yyyy-MM-dd" in the local zone
    bool laeuft() const { return fokusLaeuft.has_value(); }
    std::optional<TimePoint> laufSeit() const {
        return fokusLaeuft ? fokusLaeuft->seit : std::nullopt;
    }
    std::optional<std::string> titel() const;  // the tray title while a to-do runs
    void menuAuf();  // loads again what is older than a few seconds
    void menuZu();   // shows the reply that waited for the menu to close

private:
    friend struct test::Innen;
    void checkStatus() { leiste_.checkStatus(); }
    void erfLaden() { erfassung_.erfLaden(); }
    void titelSetzen() { leiste_.titelSetzen(); }
    void senden(const char* path, Json body, const char* aktion);

    Ports& ports;
    HubClient& hub;
    Leiste& leiste_;
    Erfassung& erfassung_;
};

}  // namespace orda
