/*
 * Builds the controllers from the ports, connects them, and carries the application from launch to
 * quit. Launch loads the configuration, opens the window and starts the timers; what can wait for
 * the first page runs in a callback. Questions from the window, the status menu and the capture
 * come back through the private interfaces and are passed on to the controller that knows the
 * answer.
 */
#include "app/app.h"
#include "core/config.h"

#include "platform/i18n.h"

namespace orda {

// fenster_, status_ and erfassung_ receive *this while later members are still unbuilt. Their
// constructors may keep the reference but must not call through it.
App::App(Ports p)
    : ports(p),
      hub_(ports.http, ports.log, ports.facts),
      karte_(ports.scheduler, ports.cards),
      agent_(ports.processes, ports.scheduler, ports.log, ports.facts),
      fenster_(ports, hub_, *this),
      status_(ports, hub_, fenster_, *this),
      hinweise_(hub_, ports.alerts),
      erfassung_(ports, hub_, fenster_, status_, karte_, hinweise_, *this),
      fokus_(ports, hub_, status_, erfassung_) {
    // Set here because fenster_ is built after karte_.
    karte_.offenGeaendert = [this] { fenster_.karteGeaendert(); };
    agent_.zugangGeaendert = [this](bool abgelehnt) {
        status_.agentZugang(abgelehnt);
        // The setup window's "Verbinden" is the way back.
        if (abgelehnt) einrichtung().zeigen();
    };
}

App::~App() = default;

// The first call builds it, whichever path comes first: a rejected agent, a login or the launch
// callback. Later calls return the same object.
Einrichtung& App::einrichtung() {
    if (!einrichtung_)
        einrichtung_ =
            std::make_unique<Einrichtung>(ports, hub_, fenster_, status_, agent_);
    return *einrichtung_;
}

void App::angemeldet() {
    fokus_.fokusLaden();
    erfassung_.erfLaden();
    einrichtung().angemeldet();
}

// A running to-do wins over the capture; nullopt means that neither has a title to show.
std::optional<std::string> App::titelOben() const {
    if (auto laeuft = fokus_.titel()) return laeuft;
    if (auto erf = erfassung_.erfTitel()) return " " + *erf;
    return std::nullopt;
}

void App::menuZu() {
    erfassung_.menuZu();
    fokus_.menuZu();
}

void App::applicationDidFinishLaunching() {
    hub_.laden();
    fenster_.buildMenu();
    fenster_.oeffnen();

    fenster_.start();
    Scheduler& timers = ports.scheduler;
    // Watched where the desktop can tell, so that an idle program does not wake for it.
    if (ports.fileWatch)
        ports.fileWatch->watch(ConfigFile::folder(ports.facts.homeDir()) + "/foto-bitte", 2,
                               [this] { fenster_.diagnoseWennGewuenscht(); });
    else
        timers.every(2, [this] { fenster_.diagnoseWennGewuenscht(); });
    // The page needs none of this; the desktop holds it until the page is there.
    ports.app.afterFirstPage([this] {
        status_.setupStatusItem();
        ports.notes.setResponseHandler([this](const std::string& id, const std::string& action) {
            status_.notificationResponse(id, action);
        });
        // Permission is asked for only once a configuration exists; without one, beimStart() below
        // is told that it is missing.
        if (!hub_.konfigFehlt())
            ports.notes.requestAuthorization(
                [this](bool granted) { status_.mitteilungenErlaubt(granted); });
        einrichtung().beimStart(hub_.konfigFehlt());
        // Where the desktop offers it, a key combination reaches the card from any program.
        if (ports.shortcuts)
            ports.shortcuts->bind(kKarteKurzbefehl, _(WebFenster::kZurKarte), "CTRL+ALT+o",
                                  [this] { karte_.fokussieren(); });
    });

    timers.every(60, [this] { status_.checkPending(); });
    timers.every(15, [this] { status_.checkHub(); });
    timers.every(30, [this] { status_.checkStatus(); });
    // An early extra round of the three checks, besides their own intervals.
    timers.after(8, [this] {
        status_.checkPending();
        status_.checkHub();
        status_.checkStatus();
    });
}

bool App::applicationShouldHandleReopen() {
    fenster_.showWindow();
    return true;
}

ApplicationDelegate::TerminateReply App::applicationShouldTerminate(bool sessionEnding) {
    // At session end nobody is asked, and there is nothing to ask about when no agent of its own
    // runs.
    if (sessionEnding || !agent_.eigenerLaeuft()) return TerminateReply::Now;
    Alert alert;
    alert.message = _("Zeiterfassung auch beenden?");
    alert.informative = _("Ist die App beendet, wird keine Arbeitszeit erfasst.");
    alert.buttons = {_("Weiterlaufen lassen"),
                     _("Beenden")};
    // 0 is the first button, "Weiterlaufen lassen": the window hides and the quit is cancelled.
    // Any other result quits.
    if (ports.alerts.run(alert) == 0) {
        fenster_.verbergen();
        return TerminateReply::Cancel;
    }
    return TerminateReply::Now;
}

void App::applicationWillTerminate() {
    agent_.stopp();
    fenster_.serverBeenden();
}

}  // namespace orda
