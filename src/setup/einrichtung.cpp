#include "setup/einrichtung.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "menubar/status_menue.h"
#include "web/web_fenster.h"

namespace orda {

namespace {

struct ZeilenArt {
    const char* id;
    const char* symbol;
    const char* de;
    const char* en;
};

// In the order they appear; the address row follows the first.
constexpr ZeilenArt kZeilen[] = {
    {"konto", "person.crop.circle", "Mit Quellhof verbinden", "Connect to Quellhof"},
    {"python", "shippingbox", "Python installieren", "Install Python"},
    {"titel", "macwindow", "Fenstertitel lesen", "Read window titles"},
    {"browser", "globe", "Programme und Browser", "Apps and browsers"},
    {"mitteilung", "bell", "Mitteilungen", "Notifications"},
    {"mikro", "mic", "Mikrofon", "Microphone"},
    {"anmelden", "power", "Beim Anmelden starten", "Open at login"},
};

std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\f\v";
    const auto from = text.find_first_not_of(space);
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(space) - from + 1);
}

}  // namespace

const std::vector<std::string>& Erlaubnis::browser() {
    static const std::vector<std::string> ids{"firefox",        "google-chrome", "chromium",
                                              "brave-browser",  "microsoft-edge",
                                              "vivaldi-stable", "opera"};
    return ids;
}

void EinrichtungZeile::setzen(bool f, const std::string& t, const std::optional<std::string>& knopf) {
    const bool erstmals = !gezeichnet_;
    gezeichnet_ = true;
    if (erstmals || t != text) {
        text = t;
        if (fenster) fenster->setRowText(id, text);
    }
    // Only changes go to the window: each one is also an event for assistive technology.
    if (erstmals || f != fertig) {
        fertig = f;
        if (fenster) fenster->setRowDone(id, fertig);
    }
    const bool sichtbar = !fertig && knopf.has_value();
    const std::string titelNeu = sichtbar ? *knopf : knopfTitel;
    if (erstmals || sichtbar != knopfSichtbar || titelNeu != knopfTitel) {
        knopfSichtbar = sichtbar;
        knopfTitel = titelNeu;
        if (fenster) fenster->setRowButton(id, knopfTitel, knopfSichtbar);
    }
    // Named after the label it carries, also while hidden (assistive technology still
    // lists it): a button that never had one is named by the row alone, never ": Title".
    const std::string name = knopfTitel.empty() ? titel : knopfTitel + ": " + titel;
    if (erstmals || name != knopfName) {
        knopfName = name;
        if (fenster) fenster->setRowButtonName(id, knopfName);
    }
}

void EinrichtungZeile::zeigen(bool s) {
    if (sichtbarGesetzt_ && s == sichtbar) return;
    sichtbarGesetzt_ = true;
    sichtbar = s;
    if (fenster) fenster->setRowVisible(id, sichtbar);
}

template <class F>
std::function<void()> Einrichtung::schwach(F f) {
    std::weak_ptr<int> lebt = lebt_;
    return [lebt, f = std::move(f)] {
        if (lebt.lock()) f();
    };
}

Einrichtung::Einrichtung(Ports& ports, HubClient& hub, const Sprache& sprache,
                         WebFenster& webFenster, StatusMenue& status, AgentDienst& agent)
    : ports_(ports), hub_(hub), sprache_(sprache), fenster_(webFenster), status_(status),
      agent_(agent) {
    for (const auto& art : kZeilen)
        zeilen.emplace(art.id, EinrichtungZeile(art.id, sprache_.et(art.de, art.en)));
    agent_.geaendert = schwach([this] {
        if (fenster && !prueft) pruefungStarten();
    });
}

Einrichtung::~Einrichtung() {
    agent_.geaendert = nullptr;
    if (takt) ports_.scheduler.cancel(*takt);
}

const char* Einrichtung::et(const char* de, const char* en) const { return sprache_.et(de, en); }

std::string Einrichtung::standardAdresse() const {
    const std::string dir = ports_.facts.resourcesDir();
    if (dir.empty()) return {};
    std::ifstream in(dir + "/adresse.txt", std::ios::binary);
    if (!in) return {};
    std::string text(4096, '\0');  // an address; more is not one
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
    return trimmed(text);
}

void Einrichtung::beimStart(bool neu) {
    agent_.start();
    const auto stand = agent_.stand();
    if (stand == AgentDienst::Stand::ohneZugang || stand == AgentDienst::Stand::ohnePython ||
        stand == AgentDienst::Stand::abgelehnt) {
        zeigen();
        return;
    }
    if (neu) {
        zeigen();
        return;
    }
    if (!agent_.eigenerLaeuft() || !ports_.probes) return;
    // Only for something the user can still do; found out off the main loop.
    auto titel = std::make_shared<Probes::Stand>(Probes::Stand::ja);
    Probes& probes = *ports_.probes;
    std::weak_ptr<int> lebt = lebt_;
    probes.imHintergrund([titel, &probes] { *titel = probes.titel(); },
                         [this, lebt, titel] {
                             if (lebt.lock() && fragbar(*titel)) zeigen();
                         });
}

bool Einrichtung::fragbar(Probes::Stand stand) {
    return stand == Probes::Stand::offen || stand == Probes::Stand::nein;
}

void Einrichtung::bauen() {
    SetupWindowSpec spec;
    spec.title = et("Einrichtung", "Setup");
    spec.heading = et("Orda Viza einrichten", "Set up Orda Viza");
    spec.description =
        et("Deine Arbeitszeit wird automatisch erfasst. Dafür braucht die App ein paar "
           "Erlaubnisse. Fenstertitel und Webadressen bleiben auf diesem Computer, an Quellhof "
           "gehen nur Zeiten, Projekte und die Namen der Arbeitsprogramme.",
           "Your working time is tracked automatically. The app needs a few permissions for "
           "that. Window titles and web addresses stay on this computer; only times, projects "
           "and the names of work apps are sent to Quellhof.");
    for (const auto& art : kZeilen) spec.rows.push_back({art.id, art.symbol, et(art.de, art.en)});
    spec.addressPlaceholder = "https://…";
    spec.addressName = et("Adresse von Quellhof", "Quellhof address");
    spec.addressText = standardAdresse();
    spec.weiter = et("Weiter", "Continue");
    spec.spaeter = et("Später", "Later");
    spec.doneName = et("Erledigt", "Done");
    fenster = ports_.setupWindows->createSetupWindow(spec);

    SetupWindow::Handlers handlers;
    handlers.rowPressed = [this](const std::string& id) {
        auto row = zeilen.find(id);
        if (row != zeilen.end() && row->second.klick) row->second.klick();
    };
    handlers.adresseFertig = schwach([this] { adresseFertig(); });
    handlers.spaeter = schwach([this] { schliessen(); });
    handlers.alles = schwach([this] { allesErlauben(); });
    handlers.closed = schwach([this] { fensterGeschlossen(); });
    fenster->setHandlers(std::move(handlers));

    for (auto& [id, row] : zeilen) row.fenster = fenster.get();
    zeilen.at("konto").klick = schwach([this] { verbinden(); });
    zeilen.at("python").klick = schwach([this] { pythonInstallieren(); });
    zeilen.at("titel").klick = schwach([this] { titelErlauben(); });
    zeilen.at("browser").klick = schwach([this] { automationErlauben(); });
    zeilen.at("mitteilung").klick = schwach([this] {
        if (mitteilung == 1)
            ports_.probes->einstellungen(Probes::Seite::Mitteilungen);
        else
            mitteilungErlauben();
    });
    zeilen.at("mikro").klick = schwach([this] {
        if (ports_.probes->mikrofon() == 2)
            ports_.probes->einstellungen(Probes::Seite::Mikrofon);
        else
            mikroErlauben();
    });
    zeilen.at("anmelden").klick = schwach([this] {
        autostart();
        nachpruefen();
    });
    fenster->setAlles(allesTitel = et("Alles erlauben", "Allow all"), allesAn = true);
    fenster->setHinweis("", false);
}

void Einrichtung::zeigen() {
    if (!ports_.setupWindows || !ports_.probes) return;
    if (!fenster) bauen();
    if (!prueft) pruefungStarten();
    fenster->present();
    if (takt) ports_.scheduler.cancel(*takt);
    takt = ports_.scheduler.every(1.5, schwach([this] {
        if (fenster && !prueft) pruefungStarten();
    }));
}

void Einrichtung::pruefen() {
    if (fenster && !prueft) pruefungStarten();
}

void Einrichtung::angemeldet() {
    const auto& konto = zeilen.at("konto");
    // Open (its timer runs only then) and showing "Anmelden".
    if (fenster && takt && konto.knopfSichtbar && konto.knopfTitel == et("Anmelden", "Sign in"))
        zurueckNachAnmeldung = true;
    pruefen();  // a check already running draws the new session as well
}

void Einrichtung::nachpruefen() { pruefen(); }

void Einrichtung::schliessen() {
    if (fenster) fenster->close();
}

void Einrichtung::fensterGeschlossen() {
    if (takt) ports_.scheduler.cancel(*takt);
    takt.reset();
}

void Einrichtung::pruefungStarten() {
    prueft = true;
    Probes& probes = *ports_.probes;
    std::weak_ptr<int> lebt = lebt_;
    probes.mitteilungStatus([this, lebt, &probes](int status) {
        if (!lebt.lock()) return;
        struct Ergebnis {
            std::map<std::string, int> codes;
            AgentDienst::Stand stand = AgentDienst::Stand::aus;
        };
        auto ergebnis = std::make_shared<Ergebnis>();
        const AgentDienst::Lage lage = agent_.lage();
        const AgentDienst* agent = &agent_;
        probes.imHintergrund(
            [ergebnis, lage, agent, &probes] {
                std::vector<std::string> ziele{Erlaubnis::systemEvents};
                for (const auto& id : Erlaubnis::browser()) ziele.push_back(id);
                for (const auto& id : ziele)
                    if (probes.installiert(id)) ergebnis->codes[id] = probes.automation(id, false);
                ergebnis->stand = agent->stand(lage);
                probes.titel();  // finds out here, so drawing reads it without waiting
            },
            [this, lebt, ergebnis, status] {
                if (!lebt.lock()) return;
                prueft = false;
                mitteilung = status;
                autoCodes = ergebnis->codes;
                agentStand = ergebnis->stand;
                zeichnen();
                // Back in front with the next step drawn, unless closed meanwhile.
                if (std::exchange(zurueckNachAnmeldung, false) && fenster && takt)
                    fenster->present();
            });
    });
}

void Einrichtung::setzeAlles(const std::string& titel, bool an) {
    if (titel == allesTitel && an == allesAn) return;
    allesTitel = titel;
    allesAn = an;
    if (fenster) fenster->setAlles(titel, an);
}

void Einrichtung::hinweis(const std::string& text) {
    hinweisText = text;
    hinweisSichtbar = true;
    if (fenster) fenster->setHinweis(text, true);
}

void Einrichtung::hinweisLeeren() {
    hinweisText.clear();
    hinweisSichtbar = false;
    if (fenster) fenster->setHinweis("", false);
}

void Einrichtung::zeichnen() {
    using S = AgentDienst::Stand;
    Probes& probes = *ports_.probes;
    adressZeileSichtbar = hub_.konfigFehlt();
    if (fenster) fenster->setAddressRowVisible(adressZeileSichtbar);

    auto& konto = zeilen.at("konto");
    if (agentStand == S::laeuft)
        konto.setzen(true, et("Verbunden. Die Zeiterfassung läuft.",
                              "Connected. Time tracking is running."), std::nullopt);
    else if (agentStand == S::fremd)
        konto.setzen(true,
                     et("Auf diesem Computer läuft schon ein Viza-Agent. Die App startet keinen "
                        "zweiten.",
                        "A time agent is already set up on this computer. The app does not start "
                        "a second one."),
                     std::nullopt);
    else if (hub_.konfigFehlt())
        konto.setzen(false, et("Trag die Adresse ein, die du von Ilvo bekommen hast.",
                               "Enter the address you received from Ilvo."), std::nullopt);
    else if (verbindet)
        konto.setzen(false, et("Wird verbunden …", "Connecting …"), std::nullopt);
    else if (agentStand == S::abgelehnt)
        konto.setzen(false,
                     et("Quellhof hat den Zugang dieses Computers abgelehnt, die Zeiterfassung "
                        "läuft nicht. Bitte neu verbinden.",
                        "Quellhof refused this computer's access; time tracking is not running. "
                        "Please connect again."),
                     et("Verbinden", "Connect"));
    else if (agentStand == S::aus)
        konto.setzen(false, et("Die Zeiterfassung ist verbunden, läuft aber gerade nicht.",
                               "Time tracking is connected but not running."),
                     et("Starten", "Start"));
    else if (hub_.sitzungJetzt())
        konto.setzen(false,
                     et("Du bist angemeldet. Jetzt noch die Zeiterfassung dieses Computers "
                        "verbinden.",
                        "You are signed in. Now connect time tracking on this computer."),
                     et("Verbinden", "Connect"));
    else
        konto.setzen(false,
                     et("Melde dich im Hauptfenster mit E-Mail und Passwort an, dann geht es hier "
                        "weiter.",
                        "Sign in with email and password in the main window, then continue here."),
                     et("Anmelden", "Sign in"));

    auto& python = zeilen.at("python");
    python.zeigen(agentStand == S::ohnePython);
    python.setzen(false,
                  et("Die Zeiterfassung braucht Python 3. Die Softwareverwaltung lädt es, das "
                     "dauert einige Minuten.",
                     "Time tracking needs Python 3. The software manager downloads it, this "
                     "takes a few minutes."),
                  et("Installieren", "Install"));

    auto& titel = zeilen.at("titel");
    auto& browser = zeilen.at("browser");
    titel.zeigen(agentStand != S::fremd);
    browser.zeigen(agentStand != S::fremd);
    if (probes.titel() == Probes::Stand::ja)
        titel.setzen(true, et("Erlaubt. Daran erkennt die App, woran du arbeitest.",
                              "Allowed. This is how the app knows what you are working on."),
                     std::nullopt);
    else if (probes.titel() == Probes::Stand::spaeter)
        titel.setzen(true,
                     et("Eingerichtet. Der Desktop lädt die Erweiterung bei der nächsten "
                        "Anmeldung, ab dann erkennt die App, woran du arbeitest.",
                        "Set up. Your desktop loads the extension at your next login; from then "
                        "on the app knows what you are working on."),
                     std::nullopt);
    else if (probes.titel() == Probes::Stand::unmoeglich)
        titel.setzen(false,
                     et("Dieser Desktop verrät anderen Programmen nicht, welches Fenster vorne "
                        "ist. Die App erkennt hier nur Programme, die über XWayland laufen.",
                        "This desktop does not tell other apps which window is in front. Here "
                        "the app only recognises apps running through XWayland."),
                     std::nullopt);
    else if (titelGefragt)
        titel.setzen(false,
                     et("Schalte „Orda Viza“ in den Einstellungen unter „Bedienungshilfen“ ein.",
                        "Turn on “Orda Viza” in Settings under “Accessibility”."),
                     et("Öffnen", "Open"));
    else
        titel.setzen(false,
                     et("Daran erkennt die App, woran du arbeitest. Der Desktop nennt das "
                        "„Bedienungshilfen“.",
                        "This is how the app knows what you are working on. Your desktop calls "
                        "it “Accessibility”."),
                     et("Erlauben", "Allow"));

    bool abgelehnt = false, offen = false, geschlossen = false;
    for (const auto& [id, code] : autoCodes) {
        abgelehnt = abgelehnt || code == -1743;
        offen = offen || code == -1744;
        if (id != Erlaubnis::systemEvents && code == -600) geschlossen = true;
    }
    const auto events = autoCodes.find(Erlaubnis::systemEvents);
    const int eventsCode = events == autoCodes.end() ? -600 : events->second;
    const bool browserFertig = eventsCode == 0 && !offen && !abgelehnt;
    if (abgelehnt)
        browser.setzen(false,
                       et("Abgelehnt. Du kannst es in den Einstellungen unter „Automation“ ändern.",
                          "Declined. You can change it in Settings under “Automation”."),
                       et("Öffnen", "Open"));
    else if (browserFertig && geschlossen)
        browser.setzen(true,
                       et("Erlaubt. Für geschlossene Browser fragt der Desktop beim ersten "
                          "Benutzen nach.",
                          "Allowed. For closed browsers your desktop asks on first use."),
                       std::nullopt);
    else if (browserFertig)
        browser.setzen(true, et("Erlaubt.", "Allowed."), std::nullopt);
    else
        browser.setzen(false,
                       et("Liest das Programm im Vordergrund und die Adresse der offenen Seite. "
                          "Der Desktop fragt je Programm einmal.",
                          "Reads the front app and the address of the open page. Your desktop "
                          "asks once per app."),
                       et("Erlauben", "Allow"));

    auto& mitteilungZeile = zeilen.at("mitteilung");
    if (mitteilung == 2 || mitteilung == 3)
        mitteilungZeile.setzen(true, et("Erlaubt.", "Allowed."), std::nullopt);
    else if (mitteilung == 1)
        mitteilungZeile.setzen(false,
                               et("Abgelehnt. Du kannst es in den Einstellungen ändern.",
                                  "Declined. You can change it in Settings."),
                               et("Öffnen", "Open"));
    else
        mitteilungZeile.setzen(false, et("Für Nachrichten im Chat, Freigaben und Aufgaben.",
                                         "For chat messages, approvals and tasks."),
                               et("Erlauben", "Allow"));

    auto& mikro = zeilen.at("mikro");
    const int mik = probes.mikrofon();
    if (mik == 3)
        mikro.setzen(true, et("Erlaubt.", "Allowed."), std::nullopt);
    else if (mik == 2)
        mikro.setzen(false, et("Abgelehnt. Du kannst es in den Einstellungen ändern.",
                               "Declined. You can change it in Settings."),
                     et("Öffnen", "Open"));
    else
        mikro.setzen(false, et("Nur für Sprachnachrichten, die du selbst aufnimmst.",
                               "Only for voice messages you record yourself."),
                     et("Erlauben", "Allow"));

    auto& anmelden = zeilen.at("anmelden");
    LoginItem* login = ports_.loginItem;
    anmelden.zeigen(login != nullptr);
    const int loginStatus = login ? login->status() : LoginItem::NotFound;
    if (loginStatus == LoginItem::Enabled)
        anmelden.setzen(true, et("Eingeschaltet. Nach einem Neustart läuft die Zeiterfassung von "
                                 "selbst.",
                                 "On. Time tracking starts by itself after a restart."),
                        std::nullopt);
    else
        anmelden.setzen(false, et("Damit nach einem Neustart keine Viza verloren geht.",
                                  "So no time is lost after a restart."),
                        loginStatus == LoginItem::RequiresApproval
                            ? et("Öffnen", "Open")
                            : et("Einschalten", "Turn on"));

    bool alleErledigt = true;
    for (const auto& [id, row] : zeilen)
        if (row.sichtbar && row.knopfSichtbar) alleErledigt = false;
    const bool fertig = alleErledigt && !hub_.konfigFehlt() &&
                        (agentStand == S::laeuft || agentStand == S::fremd);
    setzeAlles(fertig ? et("Fertig", "Done") : et("Alles erlauben", "Allow all"), !laeuftAlles);
    if (fenster) fenster->fitToContent();
}

}  // namespace orda
