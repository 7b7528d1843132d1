#pragma once
#include <memory>
#include <optional>
#include <string>

#include "cards/karte.h"
#include "core/hub_client.h"
#include "core/ports.h"
#include "menubar/status_menue.h"
#include "setup/agent_dienst.h"
#include "setup/einrichtung.h"
#include "tracking/erfassung.h"
#include "tracking/fokus.h"
#include "tracking/hinweise.h"
#include "web/web_fenster.h"

namespace orda {

// The composition root: builds one controller per subsystem from the ports, hands each
// the ones below it and answers their questions upwards; runs the application's life.
class App : public ApplicationDelegate,
            private WebFenster::Oben,
            private StatusMenue::Oben,
            private Erfassung::Oben {
public:
    explicit App(Ports ports);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- lifecycle (app/app.cpp)
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    TerminateReply applicationShouldTerminate(bool sessionEnding) override;
    void applicationWillTerminate() override;
    void einrichtungZeigen() override { einrichtung().zeigen(); }
    Einrichtung& einrichtung();

    Ports ports;
    // The id of the global shortcut that gives the card the keyboard.
    static constexpr const char* kKarteKurzbefehl = "karte-beantworten";

    // The controllers, for the process entry and the tests.
    HubClient& hub() { return hub_; }
    WebFenster& fenster() { return fenster_; }
    StatusMenue& status() { return status_; }
    Hinweise& hinweise() { return hinweise_; }
    Erfassung& erfassung() { return erfassung_; }
    Fokus& fokus() { return fokus_; }
    Karte& karte() { return karte_; }
    AgentDienst& agent() { return agent_; }

private:
    // WebFenster::Oben
    MenuItemPtr hinweisEintrag() override { return hinweise_.hinweisEintrag(); }
    void angemeldet() override;
    bool karteOffen() const override { return karte_.offen(); }
    void karteFokussieren() override { karte_.fokussieren(); }
    // StatusMenue::Oben
    void fokusLaden() override { fokus_.fokusLaden(); }
    void erfLaden() override { erfassung_.erfLaden(); }
    bool fokusLaeuft() const override { return fokus_.laeuft(); }
    bool frageOffen() const override { return erfassung_.erfFrage() != nullptr; }
    std::optional<TimePoint> laufSeit() const override { return fokus_.laufSeit(); }
    std::optional<std::string> titelOben() const override;
    void menuAuf() override { fokus_.menuAuf(); }
    void menuZu() override;
    bool mitteilungAntwort(const std::string& id, const std::string& action) override {
        return erfassung_.erfMitteilungAntwort(id, action);
    }
    // Erfassung::Oben
    void fokusFertig(int status, const std::optional<Json>& answer,
                     const std::string& aktion) override {
        fokus_.fokusFertig(status, answer, aktion);
    }

    // Built in this order, each from the ones before it.
    HubClient hub_;
    Karte karte_;
    AgentDienst agent_;
    WebFenster fenster_;
    StatusMenue status_;
    Hinweise hinweise_;
    Erfassung erfassung_;
    Fokus fokus_;
    std::unique_ptr<Einrichtung> einrichtung_;
};

}  // namespace orda
