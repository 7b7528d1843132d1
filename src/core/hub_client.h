#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "platform/i18n.h"
#include "platform/http.h"
#include "platform/system.h"

namespace orda {

using Json = nlohmann::json;

namespace test {
struct Innen;
}

// What the hub client keeps: the configuration, the web session it borrows and the key
// a 401 locked. Only HubClient holds it (tests look in through test::Innen).
struct HubZustand {
    std::optional<Config> cfg;
    bool cfgFehlt = false;  // no app.json at launch: the setup window makes one
    std::optional<std::string> sitzung;
    std::optional<std::string> fokusGesperrtFuer;
};

// The client of the Quellhof hub: the connection settings, the credentials a request
// carries and the 401 rule every hub operation follows.
class HubClient : private HubZustand {
public:
    using Zustand = HubZustand;
    HubClient(Http& http, SystemLog& log, SystemFacts& facts);

    // --- configuration (core/config_ops.cpp)
    std::string appJson() const;
    Config loadConfig();
    std::optional<Config> loadConfigOhneAnlegen() const;
    void laden() { cfg = loadConfig(); }  // at launch
    // The user may have mended the file: re-read it unless there is none.
    void neuLesen();
    // Creates app.json for `url` and takes it; the reason when it could not be written.
    std::optional<std::string> einrichten(const std::string& url);
    const Config& konfig() const { return *cfg; }
    bool hatKonfig() const { return cfg.has_value(); }
    bool konfigFehlt() const { return cfgFehlt; }

    // --- hub requests (core/hub_client.cpp)
    using Fertig = std::function<void(int status, std::optional<Json> answer)>;
    std::optional<std::string> fokusURL(const std::string& path,
                                        std::optional<std::string> query = std::nullopt) const;
    std::optional<std::string> erfURL(const std::string& path,
                                      std::optional<std::string> query = std::nullopt) const;
    // A GET of a path that replaces the configured address's path, not yet authorized.
    std::optional<HttpRequest> hubGet(const char* path) const;
    void fokusAnfrage(const std::string& url, std::optional<Json> post, Fertig fertig);
    void authorize(HttpRequest& request) const;
    std::string basicCredentials() const;  // "Basic …" of the configured user and password
    bool hatZugang() const;
    std::string zugangsSchluessel() const;
    std::optional<std::string> eigenerHost() const;
    std::optional<std::string> teamKey() const;
    static std::optional<Json> decodeObject(const std::string& body);
    // decodeObject for a reply: done by the adapter beforehand (off the main context for a
    // large body) when the request asked for it, else here.
    static void decodeBeforehand(HttpRequest& request);
    static std::optional<Json> decoded(HttpResponse& response);

    // --- the web session the hub requests borrow
    const std::optional<std::string>& sitzungJetzt() const { return sitzung; }
    // A session the web login gave: taken, and a locked key is tried again.
    void sitzungSetzen(const std::string& wert);

    // The 401 rule for every hub operation, the polls included: the credentials a request
    // went out with, judged when its 401 arrives.
    struct Gesendet {
        std::string key;
        std::optional<std::string> sitzung;  // the session it carried
    };
    Gesendet gesendet() const;
    void abgelehnt(const Gesendet& sent);
    bool zugangGesperrt();  // re-reads app.json while a key is locked
    // What a locked key tells the user, wherever a hub operation ends on it.
    static constexpr const char* kAbgelehnt =
        N_("Anmeldung abgelehnt. Bitte Zugang in ~/.orda-zeit/app.json prüfen.");

private:
    friend struct test::Innen;
    Http& http_;
    SystemLog& log_;
    SystemFacts& facts_;
};

}  // namespace orda
