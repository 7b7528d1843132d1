/*
 * Opens the main window and gets the web application into it. start() sends a health check and
 * gesundheit() decides on the answer: log in and load, start a local server and look again, or
 * show a status page and set wartetAufServer. From that state serverWiederDa(),
 * gesundheitNachsehen() or reload() starts the sequence again. tries counts the attempts of one
 * sequence, so these entry points set it to 0 before start(), while the timed repeats leave it
 * alone.
 */
#include "web/web_fenster.h"
#include "platform/i18n.h"
#include "core/server_api.h"
#include "core/url.h"
#include "web/status_page.h"

namespace orda {

namespace {

bool isLocalHost(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

// Loads that were replaced by another one, or handed to a download or plug-in.
bool isCancelled(const LoadError& e) {
    if (e.domain == "URL") return e.code == -999 || e.code == -1012;
    if (e.domain == "WebKitErrorDomain") return e.code == 204 || e.code == 102;
    return false;
}

}  // namespace

WebFenster::WebFenster(Ports& ports, HubClient& hub, Oben& oben)
    : ports(ports), hub(hub), oben_(oben) {}

WebFenster::~WebFenster() = default;

// The scripts depend on names used elsewhere: the message handler must be the one oeffnen()
// registers, and the diagnostics read __ordaf. The error listener captures (true), because a
// resource that fails to load raises an event that does not bubble up to the window.
std::vector<UserScript> WebFenster::injectedScripts(bool reduceTransparency) {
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

void WebFenster::oeffnen() {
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
    // Comes after center(), so that a saved frame wins over the centred place.
    window->restoreAndSaveFrame("OrdaVadaMain");
    window->present();
}

void WebFenster::verbergen() {
    if (window) window->hide();
}

void WebFenster::serverBeenden() {
    if (server) server->terminate();
}

std::optional<std::string> WebFenster::einrichten(const std::string& url) {
    if (auto error = hub.einrichten(url)) return error;
    tries = 0;
    start();
    return std::nullopt;
}

std::string WebFenster::adresse() const { return web ? web->currentUrl() : std::string(); }

void WebFenster::seiteNeuLaden() {
    if (web) web->reload();
}

void WebFenster::serverWiederDa() {
    // An answered poll must not reload a page that is in use.
    if (!wartetAufServer) return;
    wartetAufServer = false;
    tries = 0;
    start();
}

void WebFenster::message(const std::string& text) {
    if (web) web->loadHtml(StatusPage::html(text));
}

void WebFenster::loadPage(const std::string& url) {
    if (web) web->loadUrl(url, 60);
}

void WebFenster::start() {
    if (hub.konfigFehlt()) {
        message(_("Willkommen! Richte die App im kleinen Fenster ein."));
        return;
    }
    auto url = Url::parse(hub.konfig().url);
    if (!url) {
        message(_("Die Adresse in ~/.orda-zeit/app.json ist ungültig."));
        return;
    }
    HttpRequest check;
    check.url = url->withPath(ServerApi::health, std::nullopt, true).toString();
    check.timeoutSeconds = 3;
    ports.http.send(std::move(check), [this](HttpResponse r) { gesundheit(r.status); });
}

// With a local address, a server_dir and no server yet, the first failure spawns one and sets
// tries to 1. The check after 2.5 seconds and the three after it, 1.5 seconds apart, raise it from
// 1 to 5 if they fail; the next failure ends on the status page. If the spawn failed, server stays
// empty and the check after 2.5 seconds already ends there.
void WebFenster::gesundheit(int status) {
    if (status == 200) {
        wartetAufServer = false;
        anmeldenUndLaden(hub.konfig().url);
        return;
    }
    auto url = Url::parse(hub.konfig().url);
    const std::string host = url ? url->host : "";
    if (isLocalHost(host) && hub.konfig().server_dir && !server && tries == 0) {
        tries = 1;
        if (startServer(*hub.konfig().server_dir, url->port >= 0 ? url->port : 8800))
            message(_("Server wird gestartet …"));
        ports.scheduler.after(2.5, [this] { start(); });
        return;
    }
    if (server && tries <= 4) {
        ++tries;
        ports.scheduler.after(1.5, [this] { start(); });
        return;
    }
    wartetAufServer = true;
    message(einsetzen(_("Der Server unter %s ist nicht erreichbar.<br>%s"),
                      {host.empty() ? std::string("?") : StatusPage::escape(host),
                       _(StatusPage::retryHint)}));
}

void WebFenster::gesundheitNachsehen() {
    auto url = Url::parse(hub.konfig().url);
    if (!url) return;
    HttpRequest check;
    check.url = url->withPath(ServerApi::health, std::nullopt, true).toString();
    check.timeoutSeconds = 3;
    ports.http.send(std::move(check), [this](HttpResponse r) {
        // Asked here and not before sending, since another path may have ended the waiting during
        // the request. A failed check leaves the status page as it is.
        if (r.status != 200 || !wartetAufServer) return;
        wartetAufServer = false;
        tries = 0;
        start();
    });
}

bool WebFenster::startServer(const std::string& dir, int port) {
    ProcessSpec spec;
    spec.program = "/usr/bin/python3";
    spec.args = {"server.py", std::to_string(port)};
    spec.workingDir = dir;
    // The password travels in the environment, not among the arguments.
    spec.extraEnv = {{"ORDAZ_ADMIN_PASSWORD", hub.konfig().password}};
    spec.discardOutput = true;
    auto result = ports.processes.spawn(spec);
    if (!result.process) {
        // Stays up until the next check shows the unreachable page.
        message(einsetzen(_("Server konnte nicht gestartet werden: %s"),
                          {StatusPage::escape(result.error)}));
        return false;
    }
    server = result.process;
    return true;
}

// After a login the page is loaded only once the session cookie is in the web view, so its first
// request already carries the session. A refused login, or an answer without that cookie, still
// loads the address.
void WebFenster::anmeldenUndLaden(const std::string& address) {
    auto url = Url::parse(address);
    if (!url || url->path == "/team" || hub.konfig().password.empty()) {
        loadPage(address);
        return;
    }
    HttpRequest login;
    login.method = "POST";
    login.url = url->withPath(ServerApi::login).toString();
    login.timeoutSeconds = 5;
    login.session = HttpRequest::Session::Ephemeral;
    login.setHeader("Content-Type", "application/json");
    // With replace, bytes that are not valid UTF-8 become a substitute character; by default
    // dump() would throw.
    login.body = Json{{"user", hub.konfig().user}, {"password", hub.konfig().password}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    ports.http.send(std::move(login), [this, address](HttpResponse r) {
        if (r.status == 200) {
            for (const auto& cookie : r.cookies) {
                if (cookie.name != ServerApi::sessionCookie) continue;
                hub.sitzungSetzen(cookie.value);
                if (!web) return;
                web->addCookie(cookie, [this, address] { loadPage(address); });
                return;
            }
        }
        loadPage(address);
    });
}

// The reverse of anmeldenUndLaden(): without a stored password the user logs in on the page, and
// the hub takes over that session. A value the hub already has ends the search, so angemeldet() is
// called only for a new one and not after each load.
void WebFenster::sitzungUebernehmen() {
    if (!hub.konfig().password.empty()) return;
    auto host = hub.eigenerHost();
    if (!host || !web) return;
    web->allCookies([this, host = *host](std::vector<Cookie> cookies) {
        for (const auto& cookie : cookies) {
            if (cookie.name != ServerApi::sessionCookie || cookie.domain != host ||
                cookie.value.empty())
                continue;
            if (hub.sitzungJetzt() == cookie.value) return;
            hub.sitzungSetzen(cookie.value);
            oben_.angemeldet();
            return;
        }
    });
}

void WebFenster::loadFailed(const LoadError& error) {
    if (isCancelled(error)) return;
    wartetAufServer = true;
    message(einsetzen(_("Die Seite ließ sich nicht laden (%s).<br>%s"),
                      {StatusPage::escape(error.description), _(StatusPage::retryHint)}));
}

void WebFenster::loadFinished() {
    // Each new document gets the class from the injected script again, so in full screen it has to
    // come off after each load.
    if (window && window->isFullScreen())
        web->evaluate("document.documentElement.classList.remove('ordaapp')");
    sitzungUebernehmen();
}

void WebFenster::webProcessTerminated() {
    tries = 0;
    start();
}

}  // namespace orda
