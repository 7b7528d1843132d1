#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/i18n.h"
#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;
using Reply = ApplicationDelegate::TerminateReply;

const char* kConfig = R"({"url":"http://127.0.0.1:8800/app","user":"u","password":"p"})";

TEST(Launch, BuildsViewAndWindowInOrder) {
    Harness h;
    h.home.writeConfig(kConfig);
    h.prefs.numbers["zoom"] = 1.3;
    h.system.lessTransparency = true;
    h.launch();

    EXPECT_EQ(h.application.calls, (std::vector<std::string>{"createWebView", "createMainWindow"}));
    const auto& scripts = h.web().config.scripts;
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].source,
              "document.documentElement.classList.add('ordaapp');"
              "document.documentElement.classList.add('wenig-glas');");
    EXPECT_NE(scripts[1].source.find("messageHandlers.orda.postMessage('print')"),
              std::string::npos);
    EXPECT_EQ(scripts[2].source.rfind("window.__ordaf=[];", 0), 0u);
    EXPECT_EQ(h.web().config.messageHandler, "orda");
    EXPECT_EQ(h.web().delegate, static_cast<WebViewDelegate*>(&h.fenster()));
    EXPECT_DOUBLE_EQ(h.web().zoomLevel, 1.3);

    const auto& spec = h.window().spec;
    EXPECT_EQ(spec.title, "Orda Viza");
    EXPECT_EQ(spec.contentSize.width, 1280);
    EXPECT_EQ(spec.contentSize.height, 860);
    EXPECT_EQ(spec.minContentSize.width, 760);
    EXPECT_EQ(spec.minContentSize.height, 520);
    EXPECT_EQ(h.window().calls,
              (std::vector<std::string>{"center", "frame:OrdaVadaMain", "present"}));
    EXPECT_TRUE(h.http.find("http://127.0.0.1:8800/health"));  // loading has begun
    EXPECT_EQ(h.notes.authorizationRequests, 1);
    ASSERT_TRUE(h.notes.authorizationDone);
    h.notes.authorizationDone(true);
    EXPECT_TRUE(innen(h.status()).nativeNotes);
}

// The page is loaded first; the tray item, the notification permission and the setup check
// (pgrep, the agent, the setup window) come once the desktop says the page is there.
TEST(Launch, PageFirstTheRestAfterTheFirstPage) {
    Harness h;
    const std::string page = "http://127.0.0.1:8800/app";
    h.home.writeConfig(R"({"url":")" + page + R"(","user":"u","password":""})");
    h.application.holdStartWork = true;
    h.launch();

    EXPECT_EQ(h.window().calls.back(), "present");
    ASSERT_TRUE(h.http.answer("/health", 200, ""));
    h.scheduler.advance(0.1);
    EXPECT_EQ(h.web().loads, std::vector<std::string>{page});
    EXPECT_EQ(h.application.statusItem, nullptr);
    EXPECT_EQ(h.notes.authorizationRequests, 0);
    EXPECT_TRUE(h.processes.runs.empty());
    EXPECT_TRUE(h.processes.spawned.empty());
    EXPECT_EQ(h.setupWindows.created, 0);

    h.web().finish(page);
    ASSERT_EQ(h.application.heldStartWork.size(), 1u);
    h.application.heldStartWork.front()();
    EXPECT_NE(h.application.statusItem, nullptr);
    EXPECT_EQ(h.notes.authorizationRequests, 1);
    EXPECT_FALSE(h.processes.runs.empty());  // the setup check looked for a running agent
    EXPECT_EQ(h.setupWindows.created, 1);    // no agent connected: the setup window opens
    EXPECT_EQ(h.web().loads, std::vector<std::string>{page});  // the page stays
}

TEST(Launch, ZoomOnlyWhenPositive) {
    for (std::optional<double> stored : {std::optional<double>(0.0), std::optional<double>(-1),
                                         std::optional<double>()}) {
        Harness h;
        if (stored) h.prefs.numbers["zoom"] = *stored;
        h.launch();
        EXPECT_DOUBLE_EQ(h.web().zoomLevel, 1.0);
    }
}

TEST(Launch, FirstLaunchAsksNoPermissionAndSendsNothing) {
    Harness h;
    h.launch();
    EXPECT_TRUE(innen(h.hub()).cfgFehlt);
    EXPECT_EQ(h.notes.authorizationRequests, 0);
    EXPECT_FALSE(h.hub().hatZugang());
    h.scheduler.advance(120);
    EXPECT_EQ(h.http.sent(), 0u);
}

TEST(Launch, ScriptsWithoutReducedTransparency) {
    auto scripts = WebFenster::injectedScripts(false);
    EXPECT_EQ(scripts[0].source, "document.documentElement.classList.add('ordaapp');");
}

TEST(Launch, TimerSchedule) {
    Harness h;
    h.home.writeConfig(kConfig);
    // A connected agent: the setup window (and its 1.5 s check) stays closed.
    test::writeFile(h.home.path() + "/.orda-zeit/config.json", "{}");
    h.launch();
    // Diagnostics, the status item's two, then pending, hub and status (the title's 5 s
    // refresh only starts when it shows a running time).
    EXPECT_EQ(h.scheduler.repeatingIntervals(), (std::vector<double>{2, 30, 15, 60, 15, 30}));
    EXPECT_EQ(h.scheduler.pendingTimers(), 8u);  // and the one-shots after 6 and 8 s
    h.http.clear();
    h.scheduler.advance(7.9);
    EXPECT_FALSE(h.http.find("/api/hub/menubar"));
    h.scheduler.advance(0.2);
    EXPECT_EQ(h.scheduler.pendingTimers(), 6u);
    // The one-shot after 6 s loaded the time-tracking side (under /api/hub/x/).
    EXPECT_TRUE(h.http.find("/api/hub/x/fokus/tag"));
    std::vector<std::string> polls;
    for (const auto& p : h.http.pending())
        if (p.request.url.find("/api/hub/x/") == std::string::npos) polls.push_back(p.request.url);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_NE(polls[0].find("/api/admin/pending"), std::string::npos);
    EXPECT_NE(polls[1].find("/api/hub/push"), std::string::npos);
    EXPECT_NE(polls[2].find("/api/hub/menubar"), std::string::npos);
}

TEST(Launch, EachTimerCallsWhatItIsFor) {
    Harness h;
    h.home.writeConfig(kConfig);
    // A connected agent: the setup window (and its 1.5 s check) stays closed.
    test::writeFile(h.home.path() + "/.orda-zeit/config.json", "{}");
    h.launch();
    const std::string trigger = h.home.path() + "/.orda-zeit/foto-bitte";
    // What a call leaves behind: the requests it sent, the title, the diagnostics trigger.
    auto effect = [&](const std::function<void()>& call) {
        // Loads in flight send nothing new: let every earlier request end first.
        for (int i = 0; i < 100 && h.http.answer("", 500, ""); ++i) {
        }
        h.http.clear();
        h.application.statusItem->title = "?";
        std::ofstream(trigger).close();
        innen(h.fokus()).fokusLaeuft = FokusLauf{"Angebot", h.scheduler.now()};
        call();
        std::vector<std::string> out;
        for (const auto& p : h.http.pending()) out.push_back(p.request.url);
        out.push_back("title " + h.application.statusItem->title);
        out.push_back(std::filesystem::exists(trigger) ? "trigger kept" : "trigger taken");
        return out;
    };
    struct Row {
        double dueIn, interval;
        const char* what;
        bool visible;
        std::function<void()> call;
    };
    const Row rows[] = {
        {2, 2, "diagnostics", true, [&] { h.fenster().diagnoseWennGewuenscht(); }},
        {30, 30, "to-do list", true, [&] { h.fokus().fokusLaden(); }},
        {6, 0, "to-do list, capture state", true, [&] {
             h.fokus().fokusLaden();
             h.erf().erfLaden();
         }},
        {15, 15, "capture state", true, [&] { h.erf().erfLaden(); }},
        {60, 60, "pending entries", true, [&] { h.status().checkPending(); }},
        {15, 15, "hub items", true, [&] { h.status().checkHub(); }},
        {30, 30, "status poll", true, [&] { h.status().checkStatus(); }},
        {8, 0, "pending, hub, status", true, [&] {
             h.status().checkPending();
             h.status().checkHub();
             h.status().checkStatus();
         }},
    };
    const auto timers = h.scheduler.timers();
    ASSERT_EQ(timers.size(), std::size(rows));
    for (size_t i = 0; i < timers.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_DOUBLE_EQ(timers[i].dueIn, rows[i].dueIn);
        EXPECT_DOUBLE_EQ(timers[i].interval, rows[i].interval);
        const auto byTimer = effect([&] { h.scheduler.runTimer(timers[i].id); });
        const auto direct = effect(rows[i].call);
        EXPECT_EQ(byTimer, direct);
        // Calls that do nothing here would make every timer look right.
        if (rows[i].visible) EXPECT_NE(byTimer, effect([] {})) << "no visible effect";
    }
}

TEST(Launch, FullScreenTogglesTheAppClass) {
    Harness h;
    h.launch();
    h.window().onEnter();
    h.window().onLeave();
    EXPECT_EQ(h.web().scripts,
              (std::vector<std::string>{
                  "document.documentElement.classList.toggle('ordaapp', false)",
                  "document.documentElement.classList.toggle('ordaapp', true)"}));
}

TEST(Lifecycle, ReopenPresentsAndLastWindowKeepsRunning) {
    Harness h;
    h.launch();
    h.window().hide();
    EXPECT_TRUE(h.app->applicationShouldHandleReopen());
    EXPECT_TRUE(h.window().visible);
    EXPECT_FALSE(h.app->applicationShouldTerminateAfterLastWindowClosed());
}

// What gettext is told to try: German stops the list (the msgids are German), a list
// without German ends in English.
TEST(Lifecycle, LanguageFollowsThePreferredLanguages) {
    const struct {
        std::vector<std::string> languages;
        const char* gettext;
    } rows[] = {
        {{}, "de"},
        {{"de_AT", "en"}, "de"},
        {{"de"}, "de"},
        {{"en_US", "de"}, "en_US:de"},
        {{"fr"}, "fr:en"},
        {{"fr_FR", "fr", "de_DE", "de"}, "fr_FR:fr:de"},
        {{"dsb_DE", "en"}, "dsb_DE:en:en"},  // Lower Sorbian is not German
    };
    for (const auto& row : rows) EXPECT_EQ(gettextSprachen(row.languages), row.gettext);
}

TEST(Quit, WithoutOwnAgentEndsAtOnceAndStopsTheServer) {
    Harness h;
    h.launch();
    auto server = std::make_shared<test::FakeChild>();
    innen(h.fenster()).server = server;
    EXPECT_EQ(h.app->applicationShouldTerminate(false), Reply::Now);
    EXPECT_TRUE(h.alerts.shown.empty());
    h.app->applicationWillTerminate();
    EXPECT_EQ(server->terminations, 1);
}

}  // namespace
}  // namespace orda

namespace orda {
namespace {

struct QuitCase {
    const char* name;
    std::vector<std::string> languages;
    int button;
    Reply reply;
    const char* message;
    const char* firstButton;
};

class QuitQuestion : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitQuestion, AskedWhileOwnAgentRuns) {
    const auto& c = GetParam();
    test::Sprachwahl sprache(c.languages);
    test::Harness h;
    h.launch();
    auto agent = std::make_shared<test::FakeChild>();
    h.agent().prozess = agent;
    h.alerts.answers = {c.button};

    EXPECT_EQ(h.app->applicationShouldTerminate(false), c.reply);
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].message, c.message);
    EXPECT_EQ(h.alerts.shown[0].buttons.at(0), c.firstButton);
    EXPECT_EQ(h.window().visible, c.reply == Reply::Now);
    if (c.reply == Reply::Now) {
        h.app->applicationWillTerminate();
        EXPECT_EQ(agent->terminations, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitQuestion,
    ::testing::Values(
        QuitCase{"keep_running", {"de_DE"}, 0, Reply::Cancel, "Zeiterfassung auch beenden?",
                 "Weiterlaufen lassen"},
        QuitCase{"quit", {}, 1, Reply::Now, "Zeiterfassung auch beenden?", "Weiterlaufen lassen"},
        QuitCase{"english", {"en_GB", "de"}, 0, Reply::Cancel, "Stop time tracking too?",
                 "Keep running"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quit, SessionEndNeverAsks) {
    test::Harness h;
    h.launch();
    h.agent().prozess = std::make_shared<test::FakeChild>();
    EXPECT_EQ(h.app->applicationShouldTerminate(true), Reply::Now);
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace orda
