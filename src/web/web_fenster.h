#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/hub_client.h"
#include "core/ports.h"

namespace orda {

using MenuItemPtr = std::shared_ptr<MenuItem>;

namespace test {
struct Innen;
}

// What the other parts may do with the page: bring the window up, run a jump in the
// page, read where it is, and ask about the server it waits for.
class Seite {
public:
    virtual ~Seite() = default;
    virtual void showWindow() = 0;
    virtual void jump(const std::string& script) = 0;
    virtual std::string adresse() const = 0;  // the address shown, "" without a page
    virtual void seiteNeuLaden() = 0;         // the page again, as it is
    // While a status page waits for the server: one health check, loading again on 200.
    virtual void gesundheitNachsehen() = 0;
    virtual bool wartet() const = 0;  // a status page waits for the server
    // The server answered a poll: a waiting status page loads the application again.
    virtual void serverWiederDa() = 0;
};

struct WebFensterZustand {
    std::map<std::string, std::string> downloadZiele;
    bool wartetAufServer = false;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WebView> web;
    std::shared_ptr<ChildProcess> server;
    int tries = 0;
    std::optional<std::string> lastDownload;
    std::shared_ptr<Menu> mainMenu;
    MenuItemPtr backItem, forwardItem;
    MenuItemPtr karteItem;  // "Zur Karte wechseln", enabled while a card shows
};

// The main window with the web application: loading and its status pages, the local
// server, the application menu, navigation, downloads and the diagnostics trigger.
class WebFenster : public WebViewDelegate, public Seite, private WebFensterZustand {
public:
    using Zustand = WebFensterZustand;

    // What the window needs from the parts above it.
    class Oben {
    public:
        virtual ~Oben() = default;
        virtual MenuItemPtr hinweisEintrag() = 0;  // for the application menu
        virtual void einrichtungZeigen() = 0;
        virtual void angemeldet() = 0;  // the hub took over the web session
        virtual bool karteOffen() const = 0;  // a card is on screen, full or parked
        virtual void karteFokussieren() = 0;  // gives that card the keyboard
    };

    WebFenster(Ports& ports, HubClient& hub, Oben& oben);
    ~WebFenster() override;

    // --- the window (web/loading.cpp)
    static std::vector<UserScript> injectedScripts(bool reduceTransparency);
    void oeffnen();  // web view and window, at launch
    void verbergen();
    void serverBeenden();
    // app.json was just written for a new address: the sequence starts again.
    std::optional<std::string> einrichten(const std::string& url);

    // --- menu and commands (web/commands.cpp)
    void buildMenu();
    void historyChanged() override;
    // A card came or went: the window menu's item for it follows.
    void karteGeaendert();
    // That item's title as marked for the catalogue (through _() when shown); the global
    // shortcut's description too.
    static const char* const kZurKarte;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void reload();
    void printPage();
    void openBrowser();
    void scriptMessage(const std::string& handler, const std::string& body) override;

    // --- navigation and downloads (web/navigation.cpp)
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

    // --- diagnostics (web/diagnostics.cpp)
    std::string diagnoseBericht(const ScriptResult& result) const;
    void diagnoseWennGewuenscht();

    // --- loading (web/loading.cpp)
    void start();
    void gesundheit(int status);
    void gesundheitNachsehen() override;
    void message(const std::string& text);
    void loadPage(const std::string& url);
    bool startServer(const std::string& dir, int port);
    void anmeldenUndLaden(const std::string& address);
    void sitzungUebernehmen();
    void loadFailed(const LoadError& error) override;
    void loadFinished() override;
    void webProcessTerminated() override;

    // --- Seite
    void showWindow() override;
    void jump(const std::string& script) override;
    std::string adresse() const override;
    void seiteNeuLaden() override;
    bool wartet() const override { return wartetAufServer; }
    void serverWiederDa() override;

private:
    friend struct test::Innen;
    Ports& ports;
    HubClient& hub;
    Oben& oben_;
};

}  // namespace orda
