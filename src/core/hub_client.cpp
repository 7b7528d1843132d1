#include <glib.h>

#include <any>

#include "core/hub_client.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "core/url.h"
#include "platform/i18n.h"

namespace orda {

namespace {

std::optional<std::string> hubUrl(const std::string& configured, const std::string& path,
                                  std::optional<std::string> query) {
    auto url = Url::parse(configured);
    if (!url) return std::nullopt;
    return url->withPath(path, std::move(query)).toString();
}

}  // namespace

std::optional<std::string> HubClient::fokusURL(const std::string& path,
                                                 std::optional<std::string> query) const {
    return hubUrl(cfg->url, ServerApi::fokusPrefix + path, std::move(query));
}

std::optional<std::string> HubClient::erfURL(const std::string& path,
                                               std::optional<std::string> query) const {
    return hubUrl(cfg->url, ServerApi::hubPrefix + path, std::move(query));
}

std::string HubClient::zugangsSchluessel() const {
    return cfg->url + "\n" + cfg->user + "\n" + cfg->password;
}

std::optional<std::string> HubClient::eigenerHost() const { return urlHost(cfg->url); }

std::optional<std::string> HubClient::teamKey() const {
    auto url = Url::parse(cfg->url);
    if (!url || url->path.rfind("/team", 0) != 0 || !url->fragment || url->fragment->empty())
        return std::nullopt;
    return url->fragment;
}

bool HubClient::hatZugang() const {
    if (cfgFehlt) return false;
    return sitzung || !cfg->password.empty() || teamKey();
}

std::string HubClient::basicCredentials() const {
    const std::string pair = cfg->user + ":" + cfg->password;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    std::string header = std::string("Basic ") + encoded;
    g_free(encoded);
    return header;
}

void HubClient::authorize(HttpRequest& request) const {
    if (auto key = teamKey()) {
        request.setHeader("Authorization", "Bearer " + *key);
    } else if (sitzung) {
        request.useCookieJar = false;
        request.setHeader("Cookie", std::string(ServerApi::sessionCookie) + "=" + *sitzung);
    } else if (!cfg->password.empty()) {
        request.setHeader("Authorization", basicCredentials());
    }
}

std::optional<Json> HubClient::decodeObject(const std::string& body) {
    if (JsonRead::nestsTooDeep(body)) return std::nullopt;
    Json doc = Json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

void HubClient::decodeBeforehand(HttpRequest& request) {
    request.prepare = [](const std::string& body) -> std::any { return decodeObject(body); };
}

std::optional<Json> HubClient::decoded(HttpResponse& response) {
    if (auto* done = std::any_cast<std::optional<Json>>(&response.prepared))
        return std::move(*done);
    return decodeObject(response.body);
}

bool HubClient::zugangGesperrt() {
    if (!fokusGesperrtFuer) return false;
    // The user may have fixed the file in the meantime.
    if (auto reread = loadConfigOhneAnlegen()) cfg = *reread;
    return *fokusGesperrtFuer == zugangsSchluessel();
}

HubClient::Gesendet HubClient::gesendet() const {
    return {zugangsSchluessel(), teamKey() ? std::nullopt : sitzung};
}

void HubClient::abgelehnt(const Gesendet& sent) {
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

void HubClient::fokusAnfrage(const std::string& url, std::optional<Json> post, Fertig fertig) {
    if (!hatZugang()) {
        fertig(0, std::nullopt);
        return;
    }
    if (zugangGesperrt()) {
        fertig(401, Json{{"error", _(kAbgelehnt)}});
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
    http_.send(std::move(request), [this, sent = gesendet(),
                                         fertig = std::move(fertig)](HttpResponse r) {
        auto answer = decoded(r);
        if (r.status == 401) abgelehnt(sent);
        fertig(r.status, std::move(answer));
    });
}

HubClient::HubClient(Http& http, SystemLog& log, SystemFacts& facts)
    : http_(http), log_(log), facts_(facts) {}

std::optional<HttpRequest> HubClient::hubGet(const char* path) const {
    auto url = Url::parse(cfg->url);
    if (!url) return std::nullopt;
    HttpRequest request;
    request.url = url->withPath(path).toString();
    request.timeoutSeconds = 8;
    decodeBeforehand(request);
    return request;
}

void HubClient::sitzungSetzen(const std::string& wert) {
    sitzung = wert;
    fokusGesperrtFuer.reset();
}

}  // namespace orda
