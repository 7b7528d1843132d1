#include "setup/einrichtung.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/i18n.h"
#include "menubar/status_menue.h"
#include "web/web_fenster.h"

namespace orda {

namespace {

struct ZeilenArt {
    const char* id;
    const char* symbol;
    const char* titel;  // marked; translated where shown
};

// In the order they appear; the address row follows the first.
constexpr ZeilenArt kZeilen[] = {
    {"konto", "person.crop.circle", N_("Mit Quellhof verbinden")},
    {"python", "shippingbox", N_("Python installieren")},
    {"titel", "macwindow", N_("Fenstertitel lesen")},
    {"browser", "globe", N_("Programme und Browser")},
    {"mitteilung", "bell", N_("Mitteilungen")},
    {"mikro", "mic", N_("Mikrofon")},
    {"anmelden", "power", N_("Beim Anmelden starten")},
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

Einrichtung::Einrichtung(Ports& ports, HubClient& hub, WebFenster& webFenster,
                         StatusMenue& status, AgentDienst& agent)
    : ports_(ports), hub_(hub), fenster_(webFenster), status_(status),
      agent_(agent) {
    for (const auto& art : kZeilen)
        zeilen.emplace(art.id, EinrichtungZeile(art.id, _(art.titel)));
    agent_.geaendert = schwach([this] {
        if (fenster && !prueft) pruefungStarten();
    });
}

Einrichtung::~Einrichtung() {
    agent_.geaendert = nullptr;
    if (takt) ports_.scheduler.cancel(*takt);
}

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
    spec.title = _("Einrichtung");
    spec.heading = _("Orda Viza einrichten");
    spec.description =
        _("Deine Arbeitszeit wird automatisch erfasst. Dafür braucht die App ein paar "
           "Erlaubnisse. Fenstertitel und Webadressen bleiben auf diesem Computer, an Quellhof "
           "gehen nur Zeiten, Projekte und die Namen der Arbeitsprogramme.");
    for (const auto& art : kZeilen) spec.rows.push_back({art.id, art.symbol, _(art.titel)});
    spec.addressPlaceholder = "https://…";
    spec.addressName = _("Adresse von Quellhof");
    spec.addressText = standardAdresse();
    spec.weiter = _("Weiter");
    spec.spaeter = _("Später");
    spec.doneName = _("Erledigt");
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
    fenster->setAlles(allesTitel = _("Alles erlauben"), allesAn = true);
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
    if (fenster && takt && konto.knopfSichtbar && konto.knopfTitel == _("Anmelden"))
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
        konto.setzen(true, _("Verbunden. Die Zeiterfassung läuft."), std::nullopt);
    else if (agentStand == S::fremd)
        konto.setzen(true,
                     _("Auf diesem Computer läuft schon ein Viza-Agent. Die App startet keinen "
                        "zweiten."),
                     std::nullopt);
    else if (hub_.konfigFehlt())
        konto.setzen(false, _("Trag die Adresse ein, die du von Ilvo bekommen hast."), std::nullopt);
    else if (verbindet)
        konto.setzen(false, _("Wird verbunden …"), std::nullopt);
    else if (agentStand == S::abgelehnt)
        konto.setzen(false,
                     _("Quellhof hat den Zugang dieses Computers abgelehnt, die Zeiterfassung "
                       "läuft nicht. Bitte neu verbinden."),
                     _("Verbinden"));
    else if (agentStand == S::aus)
        konto.setzen(false, _("Die Zeiterfassung ist verbunden, läuft aber gerade nicht."),
                     _("Starten"));
    else if (hub_.sitzungJetzt())
        konto.setzen(false,
                     _("Du bist angemeldet. Jetzt noch die Zeiterfassung dieses Computers "
                        "verbinden."),
                     _("Verbinden"));
    else
        konto.setzen(false,
                     _("Melde dich im Hauptfenster mit E-Mail und Passwort an, dann geht es hier "
                        "weiter."),
                     _("Anmelden"));

    auto& python = zeilen.at("python");
    python.zeigen(agentStand == S::ohnePython);
    python.setzen(false,
                  _("Die Zeiterfassung braucht Python 3. Die Softwareverwaltung lädt es, das "
                     "dauert einige Minuten."),
                  _("Installieren"));

    auto& titel = zeilen.at("titel");
    auto& browser = zeilen.at("browser");
    titel.zeigen(agentStand != S::fremd);
    browser.zeigen(agentStand != S::fremd);
    if (probes.titel() == Probes::Stand::ja)
        titel.setzen(true, _("Erlaubt. Daran erkennt die App, woran du arbeitest."),
                     std::nullopt);
    else if (probes.titel() == Probes::Stand::spaeter)
        titel.setzen(true,
                     _("Eingerichtet. Der Desktop lädt die Erweiterung bei der nächsten "
                        "Anmeldung, ab dann erkennt die App, woran du arbeitest."),
                     std::nullopt);
    else if (probes.titel() == Probes::Stand::unmoeglich)
        titel.setzen(false,
                     _("Dieser Desktop verrät anderen Programmen nicht, welches Fenster vorne "
                        "ist. Die App erkennt hier nur Programme, die über XWayland laufen."),
                     std::nullopt);
    else if (titelGefragt)
        titel.setzen(false,
                     _("Schalte „Orda Viza“ in den Einstellungen unter „Bedienungshilfen“ ein."),
                     _("Öffnen"));
    else
        titel.setzen(false,
                     _("Daran erkennt die App, woran du arbeitest. Der Desktop nennt das "
                        "„Bedienungshilfen“."),
                     _("Erlauben"));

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
                       _("Abgelehnt. Du kannst es in den Einstellungen unter „Automation“ ändern."),
                       _("Öffnen"));
    else if (browserFertig && geschlossen)
        browser.setzen(true,
                       // No desktop here asks per program: say what the agent really reads.
                       _("Erlaubt. Die Zeiterfassung liest nur, welches Programm vorne ist, keine "
                         "Webadressen."),
                       std::nullopt);
    else if (browserFertig)
        browser.setzen(true, _("Erlaubt."), std::nullopt);
    else
        browser.setzen(false,
                       _("Liest nur, welches Programm vorne ist, keine Webadressen. Dafür braucht "
                         "die App den Bedienungshilfen-Dienst des Desktops."),
                       _("Erlauben"));

    auto& mitteilungZeile = zeilen.at("mitteilung");
    if (mitteilung == 2 || mitteilung == 3)
        mitteilungZeile.setzen(true, _("Erlaubt."), std::nullopt);
    else if (mitteilung == 1)
        mitteilungZeile.setzen(false,
                               _("Abgelehnt. Du kannst es in den Einstellungen ändern."),
                               _("Öffnen"));
    else
        mitteilungZeile.setzen(false, _("Für Nachrichten im Chat, Freigaben und Aufgaben."),
                               _("Erlauben"));

    auto& mikro = zeilen.at("mikro");
    const int mik = probes.mikrofon();
    if (mik == 3)
        mikro.setzen(true, _("Erlaubt."), std::nullopt);
    else if (mik == 2)
        mikro.setzen(false, _("Abgelehnt. Du kannst es in den Einstellungen ändern."),
                     _("Öffnen"));
    else
        mikro.setzen(false, _("Nur für Sprachnachrichten, die du selbst aufnimmst."),
                     _("Erlauben"));

    auto& anmelden = zeilen.at("anmelden");
    LoginItem* login = ports_.loginItem;
    anmelden.zeigen(login != nullptr);
    const int loginStatus = login ? login->status() : LoginItem::NotFound;
    if (loginStatus == LoginItem::Enabled)
        anmelden.setzen(true, _("Eingeschaltet. Nach einem Neustart läuft die Zeiterfassung von "
                                 "selbst."),
                        std::nullopt);
    else
        anmelden.setzen(false, _("Damit nach einem Neustart keine Viza verloren geht."),
                        loginStatus == LoginItem::RequiresApproval
                            ? _("Öffnen")
                            : _("Einschalten"));

    bool alleErledigt = true;
    for (const auto& [id, row] : zeilen)
        if (row.sichtbar && row.knopfSichtbar) alleErledigt = false;
    const bool fertig = alleErledigt && !hub_.konfigFehlt() &&
                        (agentStand == S::laeuft || agentStand == S::fremd);
    setzeAlles(fertig ? _("Fertig") : _("Alles erlauben"), !laeuftAlles);
    if (fenster) fenster->fitToContent();
}

}  // namespace orda
