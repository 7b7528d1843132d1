#pragma once
#include <memory>
#include <string>

#include "app/app.h"
#include "fakes/fake_app.h"
#include "fakes/fake_card_panel.h"
#include "fakes/fake_chooser.h"
#include "fakes/fake_http.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_services.h"
#include "fakes/fake_setup.h"
#include "fakes/innen.h"
#include "fakes/sprachwahl.h"

namespace orda::test {

// A temporary home folder, removed again when the test ends.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }
    std::string configFile() const { return path_ + "/.orda-zeit/app.json"; }
    void writeConfig(const std::string& text) const;

private:
    std::string path_;
};

// A file's whole content ("" when it cannot be read) and its permission bits.
std::string readFile(const std::string& path);
int fileMode(const std::string& path);
// Writes a file whole, creating its folders.
void writeFile(const std::string& path, const std::string& text, int mode = 0644);

// The application wired to fakes only.
struct Harness {
    Harness();
    // Writes app.json and loads it as a launch would, without launching.
    void configure(const std::string& json);
    void launch() { app->applicationDidFinishLaunching(); }

    TempHome home;
    FakeScheduler scheduler;
    FakeHttp http{scheduler};
    FakeApplication application;
    FakePreferences prefs;
    FakeNotifications notes;
    FakeAlerts alerts;
    FakeWorkspace workspace;
    FakeSystem system;
    FakeProcesses processes;
    FakeCardPanel cards;
    FakeProbes probes;
    FakeSetupWindows setupWindows;
    FakeChooser chooser;
    FakeShortcuts shortcuts;
    std::unique_ptr<App> app;

    // The controllers of the application.
    HubClient& hub() const { return app->hub(); }
    WebFenster& fenster() const { return app->fenster(); }
    StatusMenue& status() const { return app->status(); }
    Erfassung& erf() const { return app->erfassung(); }
    Fokus& fokus() const { return app->fokus(); }
    Hinweise& hinweise() const { return app->hinweise(); }
    Karte& karte() const { return app->karte(); }
    AgentDienst& agent() const { return app->agent(); }
    FakeWebView& web() { return *application.webView; }
    FakeWindow& window() { return *application.window; }
};

}  // namespace orda::test
