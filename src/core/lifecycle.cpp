#include "core/app_delegate.h"
#include "core/config.h"

namespace orda {

std::vector<UserScript> AppDelegate::injectedScripts(bool reduceTransparency) {
    std::string klassen = "document.documentElement.classList.add('ordaapp');";
    if (reduceTransparency) klassen += "document.documentElement.classList.add('wenig-glas');";
    return {
        {klassen},
        {"window.print=function(){window.webkit.messageHandlers.orda.postMessage('print')};"},
        {"window.__ordaf=[];window.addEventListener('error',function(e){window.__ordaf.push("
         "'Fehler: '+(e.message||'')+' @'+(e.filename||'').split('/').pop()+':'+(e.lineno||''))"
         "},true);window.addEventListener('unhandledrejection',function(e){window.__ordaf.push("
         "'Abgelehnt: '+((e.reason&&e.reason.message)||e.reason))});"},
    };
}

void AppDelegate::applicationDidFinishLaunching() {
    cfg = loadConfig();
    buildMenu();

    WebViewConfig config;
    config.scripts = injectedScripts(ports.facts.reduceTransparency());
    config.messageHandler = "orda";
    config.inspectable = true;
    web = ports.app.createWebView(config);
    web->setDelegate(this);
    if (auto zoom = ports.prefs.number("zoom"); zoom && *zoom > 0) web->setZoom(*zoom);

    MainWindowSpec spec;
    spec.title = "Orda Viza";
    spec.contentSize = {1280, 860};
    spec.minContentSize = {760, 520};
    spec.transparentTitleBar = true;
    window = ports.app.createMainWindow(spec, *web);
    window->setFullScreenObservers(
        [this] { web->evaluate("document.documentElement.classList.toggle('ordaapp', false)"); },
        [this] { web->evaluate("document.documentElement.classList.toggle('ordaapp', true)"); });
    window->center();
    window->restoreAndSaveFrame("OrdaVadaMain");
    window->present();

    start();
    Scheduler& timers = ports.scheduler;
    // Watched where the desktop can tell, so that an idle program does not wake for it.
    if (ports.fileWatch)
        ports.fileWatch->watch(ConfigFile::folder(ports.facts.homeDir()) + "/foto-bitte", 2,
                               [this] { diagnoseWennGewuenscht(); });
    else
        timers.every(2, [this] { diagnoseWennGewuenscht(); });
    setupStatusItem();
    ports.notes.setResponseHandler([this](const std::string& id, const std::string& action) {
        notificationResponse(id, action);
    });
    if (!cfgFehlt)
        ports.notes.requestAuthorization([this](bool granted) { nativeNotes = granted; });
    einrichtung().beimStart(cfgFehlt);

    timers.every(60, [this] { checkPending(); });
    timers.every(15, [this] { checkHub(); });
    timers.every(30, [this] { checkStatus(); });
    timers.after(8, [this] {
        checkPending();
        checkHub();
        checkStatus();
    });
}

bool AppDelegate::applicationShouldHandleReopen() {
    if (window) window->present();
    return true;
}

ApplicationDelegate::TerminateReply AppDelegate::applicationShouldTerminate(bool sessionEnding) {
    if (sessionEnding || !agent.eigenerLaeuft()) return TerminateReply::Now;
    Alert alert;
    alert.message = et("Zeiterfassung auch beenden?", "Stop time tracking too?");
    alert.informative = et("Ist die App beendet, wird keine Arbeitszeit erfasst.",
                           "While the app is closed, no working time is tracked.");
    alert.buttons = {et("Weiterlaufen lassen", "Keep running"), et("Beenden", "Quit")};
    if (ports.alerts.run(alert) == 0) {
        if (window) window->hide();
        return TerminateReply::Cancel;
    }
    return TerminateReply::Now;
}

void AppDelegate::applicationWillTerminate() {
    agent.stopp();
    if (server) server->terminate();
}

}  // namespace orda
