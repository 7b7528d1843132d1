#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cards/karte.h"
#include "core/config.h"
#include "core/ports.h"
#include "menubar/notify_send.h"
#include "setup/agent_dienst.h"
#include "setup/einrichtung.h"

namespace orda {

using Json = nlohmann::json;
using MenuItemPtr = std::shared_ptr<MenuItem>;

struct FokusLauf {
    std::string titel;
    std::optional<TimePoint> seit;
};

// The one application delegate: owns every piece of state for the whole run.
// Its operations are defined in the folder of the subsystem they belong to.
class AppDelegate : public ApplicationDelegate, public WebViewDelegate {
public:
    explicit AppDelegate(Ports ports);
    ~AppDelegate() override;

    // --- lifecycle (core/lifecycle.cpp)
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    TerminateReply applicationShouldTerminate(bool sessionEnding) override;
    void applicationWillTerminate() override;
    void einrichtungZeigen() { einrichtung().zeigen(); }
    Einrichtung& einrichtung();
    static std::vector<UserScript> injectedScripts(bool reduceTransparency);

    // --- language of the setup window and the quit question
    bool einrDeutsch() const;  // decided once per run, on first use
    const char* et(const char* de, const char* en) const { return einrDeutsch() ? de : en; }
    static bool deutschFuer(const std::vector<std::string>& languages);

    // --- configuration (core/config_ops.cpp)
    std::string appJson() const;
    Config loadConfig();
    std::optional<Config> loadConfigOhneAnlegen() const;
    std::optional<std::string> einrichten(const std::string& url);

    // --- hub client (core/hub_client.cpp)
    using Fertig = std::function<void(int status, std::optional<Json> answer)>;
    std::optional<std::string> fokusURL(const std::string& path,
                                        std::optional<std::string> query = std::nullopt) const;
    std::optional<std::string> erfURL(const std::string& path,
                                      std::optional<std::string> query = std::nullopt) const;
    void fokusAnfrage(const std::string& url, std::optional<Json> post, Fertig fertig);
    void authorize(HttpRequest& request) const;
    std::string basicCredentials() const;  // "Basic …" of the configured user and password
    bool hatZugang() const;
    std::string zugangsSchluessel() const;
    std::optional<std::string> eigenerHost() const;
    std::optional<std::string> teamKey() const;
    void sitzungUebernehmen();
    static std::optional<Json> decodeObject(const std::string& body);
    // decodeObject for a reply: done by the adapter beforehand (off the main context for a
    // large body) when the request asked for it, else here.
    static void decodeBeforehand(HttpRequest& request);
    static std::optional<Json> decoded(HttpResponse& response);
    // The 401 rule for every hub operation, the polls included: the credentials a request
    // went out with, judged when its 401 arrives.
    struct Gesendet {
        std::string key;
        std::optional<std::string> sitzung;  // the session it carried
    };
    Gesendet gesendet() const;
    void abgelehnt(const Gesendet& sent);
    bool zugangGesperrt();  // re-reads app.json while a key is locked

    // --- web window (web/)
    void buildMenu();
    void historyChanged() override;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void reload();
    void printPage();
    void openBrowser();
    Policy decideNavigation(const NavigationAction& action) override;
    Policy decideResponse(const ResponseInfo& response) override;
    std::string downloadDestination(DownloadId id, const std::string& suggestedName) override;
    void downloadFinished(DownloadId id) override;
    void downloadFailed(DownloadId id, const std::string& description) override;
    AuthAnswer authenticate(const AuthChallenge& challenge) override;
    void popupRequested(const std::string& url) override;
    MediaDecision mediaPermission(const std::string& originHost, MediaKind kind) override;
    void scriptAlert(const std::string& message) override;
    bool scriptConfirm(const std::string& message) override;
    std::optional<std::string> scriptPrompt(const std::string& message,
                                            const std::string& defaultText) override;
    std::string diagnoseBericht(const ScriptResult& result) const;
    void start();
    void gesundheit(int status);
    // While a status page waits for the server: one health check, loading again on 200.
    void gesundheitNachsehen();
    void message(const std::string& text);
    void loadPage(const std::string& url);
    bool startServer(const std::string& dir, int port);
    void anmeldenUndLaden(const std::string& address);
    void diagnoseWennGewuenscht();
    void showWindow();
    void jump(const std::string& script);
    void loadFailed(const LoadError& error) override;
    void loadFinished() override;
    void webProcessTerminated() override;
    void scriptMessage(const std::string& handler, const std::string& body) override;

    // --- menu bar (menubar/)
    void setupStatusItem();
    std::string titel() const;
    void titelSetzen();
    void menuWillOpen();
    void menuDidClose();
    void refreshLoginLine();
    void toggleLogin();
    std::optional<HttpRequest> hubGet(const char* path) const;
    void checkStatus();
    void statusAnzeigen(const Json& reply, bool ok);
    void checkHub();
    void checkPending();
    static std::string nachtragText(const Json& item);
    void notify(const std::string& title, const std::string& text, const std::string& id);
    void notificationResponse(const std::string& id, const std::string& action);

    // --- capture questions and their answers (tracking/erf_*.cpp)
    void erfZeigen();
    const Json* erfFrage() const;  // erfZustand["frage"] when it is an object
    std::vector<MenuItemPtr> erfAbschnitt();  // the items erfMenue puts at the top
    void erfMenueKlick(const MenuItem& item);
    void erfMenueAnderes(const MenuItem& item);
    void erfRegel(long long id, bool an);
    void frageZeigen(const Json& frage, long long id);
    void frageMitteilen(const Json& frage, long long id);
    void zieleHolen(std::function<void(std::optional<Json>)> fertig);
    void erfAntwort(long long id, Json antwort);
    void erfZielFuer(long long taskId, std::function<void(bool)> fertig);
    void zwischenzeitWaehlen(long long id);
    void erfDialogOeffnen(long long id);
    void erfAuswahl(long long id);

    // --- time tracking (tracking/)
    void fokusLaden();
    void fokusZeigen(const std::optional<Json>& reply);
    void erfLaden();
    void erfMenue();
    std::optional<std::string> erfTitel() const;
    bool erfMitteilungAntwort(const std::string& id, const std::string& action);
    MenuItemPtr hinweisEintrag();
    void fokusKlick(const MenuItem& item);
    void fokusStop();
    void fokusFertig(int status, const std::optional<Json>& answer, const std::string& aktion);
    std::string heute() const;  // today's date, "yyyy-MM-dd" in the local zone
    std::string hinweisModus() const;
    void hinweisSetzen(const MenuItem& item);
    void hinweisHaken();
    bool warnungZeigen();
    void hinweisZeigen();
    void hinweisAendern(const Json& hinweis);
    void gebucht(int status, const std::optional<Json>& answer, const std::string& text);
    void meldenKurz(const std::string& text);

    // --- fields, initial values as the system defines them
    std::map<std::string, std::string> downloadZiele;
    bool wartetAufServer = false;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WebView> web;
    std::optional<Config> cfg;
    std::shared_ptr<ChildProcess> server;
    int tries = 0;
    std::optional<std::string> lastDownload;
    std::shared_ptr<Menu> mainMenu;
    MenuItemPtr backItem, forwardItem;
    std::unique_ptr<StatusItem> statusItem;
    std::shared_ptr<Menu> statusMenu;
    MenuItemPtr statusLine;
    MenuItemPtr unreadLine;
    MenuItemPtr dueLine;
    MenuItemPtr loginLine;
    bool nativeNotes = false;
    std::optional<std::string> sitzung;
    std::string statusKurz;
    std::optional<FokusLauf> fokusLaeuft;
    Scheduler::TimerId titelTakt = 0;  // the next minute of the title's running time
    std::vector<MenuItemPtr> fokusItems;
    bool menuOffen = false;
    bool fokusWartetDa = false;
    std::optional<Json> fokusWartet;
    TimePoint fokusGeladen = TimePoint::min();
    bool fokusLaedt = false;
    std::optional<Json> erfZustand;
    bool erfLaedt = false;
    std::set<long long> erfGezeigt;
    std::vector<MenuItemPtr> erfItems;
    bool erfMenueWartet = false;
    Karte karte;
    std::optional<long long> karteFrage;
    long long hinweisGezeigt = 0;
    std::vector<MenuItemPtr> hinweisMenue;
    AgentDienst agent;
    bool cfgFehlt = false;
    std::optional<std::string> fokusGesperrtFuer;
    std::set<long long> known;
    // Hub items not yet announced: a poll announces at most kMeldungenJeAbfrage.
    static constexpr size_t kMeldungenJeAbfrage = 10;
    static constexpr size_t kHubRueckstand = 100;
    std::deque<std::pair<std::string, std::string>> hubWartet;  // (id, text)

    Ports ports;
    NotifySend notifySend{ports.processes, ports.scheduler};  // after ports: made from them

private:
    std::unique_ptr<Einrichtung> einrichtung_;
    mutable std::optional<bool> einrDeutsch_;
};

}  // namespace orda
