#include <glib.h>

#include "core/app_delegate.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "core/url.h"

namespace orda {

namespace {

std::optional<std::string> hubUrl(const std::string& configured, const std::string& path,
                                  std::optional<std::string> query) {
    auto url = Url::parse(configured);
    if (!url) return std::nullopt;
    return url->withPath(path, std::move(query)).toString();
}

}  // namespace

std::optional<std::string> AppDelegate::fokusURL(const std::string& path,
                                                 std::optional<std::string> query) const {
    return hubUrl(cfg->url, ServerApi::fokusPrefix + path, std::move(query));
}

std::optional<std::string> AppDelegate::erfURL(const std::string& path,
                                               std::optional<std::string> query) const {
    return hubUrl(cfg->url, ServerApi::hubPrefix + path, std::move(query));
}

std::string AppDelegate::zugangsSchluessel() const {
    return cfg->url + "\n" + cfg->user + "\n" + cfg->password;
}

std::optional<std::string> AppDelegate::eigenerHost() const { return urlHost(cfg->url); }

std::optional<std::string> AppDelegate::teamKey() const {
    auto url = Url::parse(cfg->url);
    if (!url || url->path.rfind("/team", 0) != 0 || !url->fragment || url->fragment->empty())
        return std::nullopt;
    return url->fragment;
}

bool AppDelegate::hatZugang() const {
    if (cfgFehlt) return false;
    return sitzung || !cfg->password.empty() || teamKey();
}

std::string AppDelegate::basicCredentials() const {
    const std::string pair = cfg->user + ":" + cfg->password;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    std::string header = std::string("Basic ") + encoded;
    g_free(encoded);
    return header;
}

void AppDelegate::authorize(HttpRequest& request) const {
    if (auto key = teamKey()) {
        request.setHeader("Authorization", "Bearer " + *key);
    } else if (sitzung) {
        request.useCookieJar = false;
        request.setHeader("Cookie", std::string(ServerApi::sessionCookie) + "=" + *sitzung);
    } else if (!cfg->password.empty()) {
        request.setHeader("Authorization", basicCredentials());
    }
}

std::optional<Json> AppDelegate::decodeObject(const std::string& body) {
    if (JsonRead::nestsTooDeep(body)) return std::nullopt;
    Json doc = Json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

void AppDelegate::decodeBeforehand(HttpRequest& request) {
    request.prepare = [](const std::string& body) -> std::any { return decodeObject(body); };
}

std::optional<Json> AppDelegate::decoded(HttpResponse& response) {
    if (auto* done = std::any_cast<std::optional<Json>>(&response.prepared))
        return std::move(*done);
    return decodeObject(response.body);
}

bool AppDelegate::zugangGesperrt() {
    if (!fokusGesperrtFuer) return false;
    // The user may have fixed the file in the meantime.
    if (auto reread = loadConfigOhneAnlegen()) cfg = *reread;
    return *fokusGesperrtFuer == zugangsSchluessel();
}

AppDelegate::Gesendet AppDelegate::gesendet() const {
    return {zugangsSchluessel(), teamKey() ? std::nullopt : sitzung};
}

void AppDelegate::abgelehnt(const Gesendet& sent) {
    if (sent.sitzung) {
        // A reply to an older session says nothing about the current one, and a session
        // rejected twice (two polls in flight) must not lock the key it never tried.
        if (sitzung == sent.sitzung) sitzung.reset();
        return;
    }
    if (sitzung)
        sitzung.reset();
    else
        fokusGesperrtFuer = sent.key;
}

void AppDelegate::fokusAnfrage(const std::string& url, std::optional<Json> post, Fertig fertig) {
    if (!hatZugang()) {
        fertig(0, std::nullopt);
        return;
    }
    if (zugangGesperrt()) {
        fertig(401,
               Json{{"error", "Anmeldung abgelehnt. Bitte Zugang in ~/.orda-zeit/app.json prüfen."}});
        return;
    }
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 8;
    authorize(request);
    decodeBeforehand(request);
    if (post) {
        request.method = "POST";
        request.setHeader("Content-Type", "application/json");
        if (auto own = Url::parse(cfg->url); own && !own->scheme.empty() && !own->host.empty()) {
            std::string host = own->host.find(':') != std::string::npos ? "[" + own->host + "]"
                                                                         : own->host;
            std::string origin = own->scheme + "://" + host;
            if (own->port >= 0) origin += ":" + std::to_string(own->port);
            request.setHeader("Origin", origin);
        }
        try {
            request.body = post->dump();
        } catch (const Json::exception&) {
            // Not serialisable (invalid UTF-8): sent without a body.
        }
    }
    ports.http.send(std::move(request), [this, sent = gesendet(),
                                         fertig = std::move(fertig)](HttpResponse r) {
        auto answer = decoded(r);
        if (r.status == 401) abgelehnt(sent);
        fertig(r.status, std::move(answer));
    });
}

void AppDelegate::sitzungUebernehmen() {
    if (!cfg->password.empty()) return;
    auto host = eigenerHost();
    if (!host || !web) return;
    web->allCookies([this, host = *host](std::vector<Cookie> cookies) {
        for (const auto& cookie : cookies) {
            if (cookie.name != ServerApi::sessionCookie || cookie.domain != host ||
                cookie.value.empty())
                continue;
            if (sitzung == cookie.value) return;
            sitzung = cookie.value;
            fokusGesperrtFuer.reset();
            fokusLaden();
            erfLaden();
            einrichtung().angemeldet();
            return;
        }
    });
}

}  // namespace orda
