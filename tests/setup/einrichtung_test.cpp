#include <gtest/gtest.h>
#include <glib.h>

#include "platform/server_text.h"
#include "fakes/harness.h"
#include "setup/einrichtung.h"

namespace orda {
namespace {

using Stand = AgentDienst::Stand;
using test::FakeSetupWindow;

constexpr const char* kConfig = R"({"url":"https://q.example/app","user":"","password":""})";

class FakeLogin : public LoginItem {
public:
    explicit FakeLogin(std::vector<std::string>& calls) : calls(calls) {}
    Status status() const override { return state; }
    std::optional<std::string> enable() override {
        calls.push_back("login");
        if (error) return error;
        state = Enabled;
        return std::nullopt;
    }
    std::optional<std::string> disable() override { return std::nullopt; }
    std::vector<std::string>& calls;
    Status state = NotRegistered;
    std::optional<std::string> error;
};

// The setup controller on fakes, with an interpreter of its own and an agent script.
struct Einr {
    explicit Einr(bool configured = true, std::vector<std::string> languages = {"de_DE"})
        : sprache(languages) {
        h.system.resources = h.home.path() + "/res";
        test::writeFile(h.system.resources + "/agent/tracker.py", "# agent\n");
        interpreter = h.home.path() + "/bin/python3";
        test::writeFile(interpreter, "#!/bin/sh\n", 0755);
        h.agent().kandidaten = {interpreter};
        h.processes.env = {{"PATH", ""}};
        if (configured)
            h.configure(kConfig);
        else
            innen(h.hub()).cfg = h.hub().loadConfig();
        h.app->ports.loginItem = &login;
    }
    Einrichtung& e() { return h.app->einrichtung(); }
    FakeSetupWindow& w() { return *h.setupWindows.window; }
    const FakeSetupWindow::Row& row(const std::string& id) { return w().rows.at(id); }
    void connectAgent() { test::writeFile(h.agent().einstellungen(), "{}", 0600); }

    test::Sprachwahl sprache;
    test::Harness h;
    std::string interpreter;
    FakeLogin login{h.probes.calls};
};

// --- address normalisation

struct ZielCase {
    const char* input;
    const char* expected;  // nullptr: rejected
};

class Ziel : public ::testing::TestWithParam<ZielCase> {};

TEST_P(Ziel, Normalises) {
    const auto& c = GetParam();
    const auto got = Einrichtung::ziel(c.input);
    if (c.expected)
        EXPECT_EQ(got, std::optional<std::string>(c.expected));
    else
        EXPECT_EQ(got, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ziel,
    ::testing::Values(ZielCase{"  quellhof.example\n", "https://quellhof.example"},
                      ZielCase{"quellhof.example:8443", "https://quellhof.example:8443"},
                      ZielCase{"HTTPS://Quellhof.Example/app?x=1#f", "https://quellhof.example"},
                      ZielCase{"http://127.0.0.1:8800/app", "http://127.0.0.1:8800"},
                      ZielCase{"http://LOCALHOST:9/x", "http://localhost:9"},
                      ZielCase{"http://quellhof.example", nullptr},
                      ZielCase{"ftp://quellhof.example", nullptr},
                      ZielCase{"https://anna@quellhof.example", nullptr},
                      ZielCase{"https://anna:geheim@quellhof.example", nullptr},
                      ZielCase{"https://", nullptr},
                      ZielCase{"https://@quellhof.example", nullptr},
                      ZielCase{"@quellhof.example/app", nullptr},
                      ZielCase{"https://quell hof.example", nullptr},
                      ZielCase{"quellhof .example", nullptr},
                      ZielCase{"https://quellhof.example/a@b", "https://quellhof.example"},
                      ZielCase{"   ", nullptr},
                      ZielCase{"https://[::1]:8443/", "https://[::1]:8443"}));

// --- launch and window

TEST(SetupLaunch, FirstLaunchOpensWithTheAddressRow) {
    Einr s(false);
    test::writeFile(s.h.system.resources + "/adresse.txt", "  https://q.example\n");
    s.e().beimStart(true);
    ASSERT_EQ(s.h.setupWindows.created, 1);
    EXPECT_EQ(s.w().spec.title, "Einrichtung");
    EXPECT_EQ(s.w().spec.addressName, "Adresse von Quellhof");
    EXPECT_EQ(s.w().address, "https://q.example");
    EXPECT_TRUE(s.w().visible);
    EXPECT_TRUE(s.w().addressVisible);
    EXPECT_EQ(s.row("konto").text, "Trag die Adresse ein, die du von Ilvo bekommen hast.");
    EXPECT_FALSE(s.row("konto").buttonVisible);
    EXPECT_EQ(s.w().alles, "Alles erlauben");
    EXPECT_EQ(s.h.scheduler.repeatingIntervals(), std::vector<double>{1.5});
}

TEST(SetupLaunch, ConnectedAgentStartsWithoutWindow) {
    Einr s;
    s.connectAgent();
    s.e().beimStart(false);
    EXPECT_EQ(s.h.processes.spawned.size(), 1u);
    EXPECT_EQ(s.h.setupWindows.created, 0);
}

TEST(SetupLaunch, RunningAgentWithoutTitlesOpensIt) {
    Einr s;
    s.connectAgent();
    s.h.probes.titelStand = Probes::Stand::offen;
    s.e().beimStart(false);
    EXPECT_EQ(s.h.setupWindows.created, 1);
}

TEST(SetupLaunch, TitlesNothingLeftToDoOpenNoWindowAndCanBeFinished) {
    // Set up for the next login, or a desktop without any way: the window must not come
    // back at every launch for a row nobody can finish, and "Fertig" must be reachable.
    for (const auto stand : {Probes::Stand::spaeter, Probes::Stand::unmoeglich}) {
        Einr s;
        s.connectAgent();
        s.login.state = LoginItem::Enabled;
        s.h.probes.codes = {{"org.a11y.Bus", 0}};
        s.h.probes.installed = {"org.a11y.Bus"};
        s.h.probes.titelStand = stand;
        s.e().beimStart(false);
        EXPECT_EQ(s.h.setupWindows.created, 0);
        s.e().zeigen();
        EXPECT_EQ(s.w().alles, "Fertig");
        EXPECT_FALSE(s.row("titel").buttonVisible);
        s.w().handlers.alles();
        EXPECT_FALSE(s.w().visible);
    }
}

TEST(SetupLaunch, EnglishTexts) {
    Einr s(false, {"en_GB", "de_DE"});
    s.e().zeigen();
    EXPECT_EQ(s.w().spec.title, "Setup");
    EXPECT_EQ(s.w().spec.addressName, "Quellhof address");
    EXPECT_EQ(s.row("konto").text, "Enter the address you received from Ilvo.");
    EXPECT_EQ(s.row("titel").buttonName, "Read window titles");  // hidden, never labelled
    EXPECT_EQ(s.w().alles, "Allow all");
}

TEST(SetupCheck, AtMostOneInFlight) {
    Einr s;
    s.h.probes.sofort = false;
    s.e().zeigen();
    EXPECT_EQ(s.h.probes.jobs.size(), 1u);
    s.h.scheduler.advance(1.6);
    s.e().pruefen();
    s.h.agent().geaendert();
    EXPECT_EQ(s.h.probes.jobs.size(), 1u);
    EXPECT_EQ(s.h.probes.statusAnfragen, 1);
    s.h.probes.laufen();
    EXPECT_TRUE(s.w().fits > 0);
    s.h.scheduler.advance(1.5);
    EXPECT_EQ(s.h.probes.jobs.size(), 1u);
    EXPECT_EQ(s.h.probes.statusAnfragen, 2);
}

TEST(SetupCheck, ProbesOnlyInstalledTargetsAndClosingStopsTheTimer) {
    Einr s;
    s.h.probes.installed = {"org.a11y.Bus", "firefox"};
    s.h.probes.codes = {{"org.a11y.Bus", 0}};
    s.e().zeigen();
    EXPECT_EQ(innen(s.e()).autoCodes, (std::map<std::string, int>{{"org.a11y.Bus", 0}, {"firefox", -600}}));
    EXPECT_EQ(s.row("browser").text, "Erlaubt. Die Zeiterfassung liest nur, welches Programm "
                                     "vorne ist, keine Webadressen.");
    s.w().handlers.spaeter();
    EXPECT_FALSE(s.w().visible);
    EXPECT_EQ(s.h.scheduler.pendingTimers(), 0u);
    const int checks = s.h.probes.statusAnfragen;
    s.h.scheduler.advance(10);
    EXPECT_EQ(s.h.probes.statusAnfragen, checks);
}

TEST(SetupCheck, WithoutWindowNothingRuns) {
    Einr s;
    s.e().pruefen();
    s.h.agent().geaendert();
    EXPECT_EQ(s.h.probes.statusAnfragen, 0);
}

// --- the row rules

struct RowCase {
    const char* name;
    std::function<void(Einr&)> prepare;
    const char* row;
    bool done;
    const char* button;  // "": hidden
    const char* text;    // nullptr: not compared
    bool visible = true;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, FollowTheProbeResults) {
    const auto& c = GetParam();
    Einr s;
    s.e().zeigen();
    c.prepare(s);
    s.e().zeichnen();
    const auto& row = s.row(c.row);
    EXPECT_EQ(row.visible, c.visible);
    EXPECT_EQ(row.done, c.done);
    EXPECT_EQ(row.buttonVisible ? row.button : "", c.button);
    if (c.text) EXPECT_EQ(row.text, c.text);
    // Hidden buttons too: a name never starts with ": ".
    const std::string& titel = innen(s.e()).zeilen.at(c.row).titel;
    EXPECT_EQ(row.buttonName, row.button.empty() ? titel : row.button + ": " + titel);
    if (row.buttonVisible) EXPECT_EQ(row.buttonName, std::string(c.button) + ": " + titel);
}

auto stand(Stand st) {
    return [st](Einr& s) { innen(s.e()).agentStand = st; };
}

INSTANTIATE_TEST_SUITE_P(
    Konto, Rows,
    ::testing::Values(
        RowCase{"running", stand(Stand::laeuft), "konto", true, "",
                "Verbunden. Die Zeiterfassung läuft."},
        RowCase{"foreign", stand(Stand::fremd), "konto", true, "",
                "Auf diesem Computer läuft schon ein Viza-Agent. Die App startet keinen zweiten."},
        RowCase{"foreign_hides_titles", stand(Stand::fremd), "titel", true, "", nullptr, false},
        RowCase{"foreign_hides_browsers", stand(Stand::fremd), "browser", false, "Erlauben",
                nullptr, false},
        RowCase{"no_address_yet",
                [](Einr& s) {
                    innen(s.h.hub()).cfgFehlt = true;
                    innen(s.e()).agentStand = Stand::aus;
                },
                "konto", false, "", "Trag die Adresse ein, die du von Ilvo bekommen hast."},
        RowCase{"connecting",
                [](Einr& s) {
                    innen(s.e()).agentStand = Stand::aus;
                    innen(s.e()).verbindet = true;
                },
                "konto", false, "", "Wird verbunden …"},
        RowCase{"connected_not_running", stand(Stand::aus), "konto", false, "Starten", nullptr},
        RowCase{"signed_in",
                [](Einr& s) {
                    innen(s.e()).agentStand = Stand::ohneZugang;
                    innen(s.h.hub()).sitzung = "abc";
                },
                "konto", false, "Verbinden", nullptr},
        RowCase{"not_signed_in", stand(Stand::ohneZugang), "konto", false, "Anmelden", nullptr},
        RowCase{"no_python", stand(Stand::ohnePython), "python", false, "Installieren", nullptr},
        RowCase{"python_present", stand(Stand::aus), "python", false, "Installieren", nullptr,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Permissions, Rows,
    ::testing::Values(
        RowCase{"titles_readable", [](Einr&) {}, "titel", true, "", nullptr},
        RowCase{"titles_not_asked",
                [](Einr& s) { s.h.probes.titelStand = Probes::Stand::offen; }, "titel", false,
                "Erlauben", nullptr},
        RowCase{"titles_asked",
                [](Einr& s) {
                    s.h.probes.titelStand = Probes::Stand::offen;
                    innen(s.e()).titelGefragt = true;
                },
                "titel", false, "Öffnen",
                "Schalte „Orda Viza“ in den Einstellungen unter „Bedienungshilfen“ ein."},
        RowCase{"titles_at_next_login",
                [](Einr& s) { s.h.probes.titelStand = Probes::Stand::spaeter; }, "titel", true, "",
                "Eingerichtet. Der Desktop lädt die Erweiterung bei der nächsten Anmeldung, ab "
                "dann erkennt die App, woran du arbeitest."},
        RowCase{"titles_no_way_on_this_desktop",
                [](Einr& s) {
                    s.h.probes.titelStand = Probes::Stand::unmoeglich;
                    innen(s.e()).titelGefragt = true;  // asking found there is none
                },
                "titel", false, "",
                "Dieser Desktop verrät anderen Programmen nicht, welches Fenster vorne ist. Die "
                "App erkennt hier nur Programme, die über XWayland laufen."},
        RowCase{"events_missing_counts_as_not_running",
                [](Einr& s) { innen(s.e()).autoCodes = {{"firefox", 0}}; }, "browser", false,
                "Erlauben", nullptr},
        RowCase{"all_allowed", [](Einr& s) { innen(s.e()).autoCodes = {{"org.a11y.Bus", 0}, {"firefox", 0}}; },
                "browser", true, "", "Erlaubt."},
        RowCase{"undecided",
                [](Einr& s) { innen(s.e()).autoCodes = {{"org.a11y.Bus", 0}, {"firefox", -1744}}; },
                "browser", false, "Erlauben", nullptr},
        RowCase{"refused",
                [](Einr& s) { innen(s.e()).autoCodes = {{"org.a11y.Bus", 0}, {"firefox", -1743}}; },
                "browser", false, "Öffnen", nullptr},
        RowCase{"notes_authorised", [](Einr& s) { innen(s.e()).mitteilung = 2; }, "mitteilung", true, "",
                nullptr},
        RowCase{"notes_provisional", [](Einr& s) { innen(s.e()).mitteilung = 3; }, "mitteilung", true,
                "", nullptr},
        RowCase{"notes_denied", [](Einr& s) { innen(s.e()).mitteilung = 1; }, "mitteilung", false,
                "Öffnen", "Abgelehnt. Du kannst es in den Einstellungen ändern."},
        RowCase{"notes_ephemeral", [](Einr& s) { innen(s.e()).mitteilung = 4; }, "mitteilung", false,
                "Erlauben", nullptr},
        RowCase{"mic_authorised", [](Einr&) {}, "mikro", true, "", nullptr},
        RowCase{"mic_denied", [](Einr& s) { s.h.probes.mikro = 2; }, "mikro", false, "Öffnen",
                nullptr},
        RowCase{"mic_undetermined", [](Einr& s) { s.h.probes.mikro = 0; }, "mikro", false,
                "Erlauben", nullptr},
        RowCase{"login_off", [](Einr&) {}, "anmelden", false, "Einschalten", nullptr},
        RowCase{"login_on", [](Einr& s) { s.login.state = LoginItem::Enabled; }, "anmelden",
                true, "", nullptr},
        RowCase{"login_needs_approval",
                [](Einr& s) { s.login.state = LoginItem::RequiresApproval; }, "anmelden", false,
                "Öffnen", nullptr},
        RowCase{"no_autostart_here", [](Einr& s) { s.h.app->ports.loginItem = nullptr; },
                "anmelden", false, "Einschalten", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupAlles, DoneOnlyWhenEverythingIsSettled) {
    Einr s;
    s.e().zeigen();
    s.login.state = LoginItem::Enabled;
    innen(s.e()).agentStand = Stand::fremd;
    s.e().zeichnen();
    EXPECT_EQ(s.w().alles, "Fertig");
    EXPECT_TRUE(s.w().allesEnabled);

    innen(s.h.hub()).cfgFehlt = true;  // even with every row settled
    s.e().zeichnen();
    EXPECT_EQ(s.w().alles, "Alles erlauben");

    innen(s.h.hub()).cfgFehlt = false;
    innen(s.e()).agentStand = Stand::aus;  // "Starten" is still to press
    s.e().zeichnen();
    EXPECT_EQ(s.w().alles, "Alles erlauben");
}

// --- actions

TEST(SetupAddress, HealthCheckThenConfiguration) {
    Einr s(false);
    s.e().zeigen();
    s.w().address = " 127.0.0.1:8443/egal ";
    s.w().handlers.adresseFertig();
    const auto* request = s.h.http.find("/health");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://127.0.0.1:8443/health");
    EXPECT_EQ(request->timeoutSeconds, 8);
    EXPECT_FALSE(request->header("Authorization"));
    s.h.http.answer("/health", 200, R"({"ok":true})");
    s.h.scheduler.runPosted();
    EXPECT_FALSE(innen(s.h.hub()).cfgFehlt);
    EXPECT_EQ(innen(s.h.hub()).cfg->url, "https://127.0.0.1:8443/app");
    EXPECT_EQ(test::fileMode(s.h.home.configFile()), 0600);
    EXPECT_FALSE(s.w().addressVisible);
}

TEST(SetupAddress, OneCheckAtATime) {
    Einr s(false);
    s.e().zeigen();
    s.w().address = "127.0.0.1:8443";
    s.w().handlers.adresseFertig();
    s.w().handlers.adresseFertig();  // pressed again while the first check runs
    auto health = [&s] {
        size_t n = 0;
        for (const auto& p : s.h.http.pending()) n += p.request.url == "https://127.0.0.1:8443/health";
        return n;
    };
    EXPECT_EQ(health(), 1u);
    s.h.http.answer("/health", 200, R"({"ok":true})");
    s.h.scheduler.runPosted();
    EXPECT_FALSE(innen(s.h.hub()).cfgFehlt);
    EXPECT_FALSE(s.w().hinweisVisible);  // no "file exists" from a second write
}

struct BadAddressCase {
    const char* name;
    const char* address;
    int status;         // 0: no request expected
    const char* body;
    const char* message;
};

class BadAddress : public ::testing::TestWithParam<BadAddressCase> {};

TEST_P(BadAddress, MessageAndNothingWritten) {
    const auto& c = GetParam();
    Einr s(false);
    s.e().zeigen();
    s.w().address = c.address;
    s.w().handlers.adresseFertig();
    if (c.status) {
        ASSERT_TRUE(s.h.http.answer("/health", c.status, c.body));
        s.h.scheduler.runPosted();
    } else {
        EXPECT_TRUE(s.h.http.pending().empty());
    }
    EXPECT_TRUE(s.w().hinweisVisible);
    EXPECT_EQ(s.w().hinweis, c.message);
    EXPECT_TRUE(innen(s.h.hub()).cfgFehlt);
    EXPECT_EQ(test::fileMode(s.h.home.configFile()), -1);
}

constexpr const char* kPasst = "Diese Adresse passt nicht. Sie beginnt mit https://";
constexpr const char* kAntwortet =
    "Unter dieser Adresse antwortet Quellhof nicht. Ist sie richtig geschrieben und bist du online?";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAddress,
    ::testing::Values(BadAddressCase{"user_name", "https://anna@q.example", 0, "", kPasst},
                      BadAddressCase{"password", "https://anna:x@q.example", 0, "", kPasst},
                      BadAddressCase{"plain_http", "http://q.example", 0, "", kPasst},
                      BadAddressCase{"ok_as_string", "q.example", 200, R"({"ok":"true"})",
                                     kAntwortet},
                      BadAddressCase{"ok_false", "q.example", 200, R"({"ok":false})", kAntwortet},
                      BadAddressCase{"not_json", "q.example", 200, "ok", kAntwortet},
                      BadAddressCase{"server_error", "q.example", 503, R"({"ok":true})",
                                     kAntwortet}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupConnect, StartsAConnectedAgentWithoutAsking) {
    Einr s;
    s.connectAgent();
    s.e().zeigen();
    ASSERT_EQ(innen(s.e()).agentStand, Stand::aus);
    s.w().press("konto");
    EXPECT_EQ(s.h.processes.spawned.size(), 1u);
    EXPECT_EQ(s.h.http.sent(), 0u);
}

TEST(SetupConnect, WithoutSessionShowsTheMainWindow) {
    Einr s;
    s.h.launch();
    s.h.window().hide();
    s.w().press("konto");
    EXPECT_TRUE(s.h.window().visible);
    EXPECT_FALSE(s.h.http.find("agent/zeigen"));
}

// Signing in in the main window, as row "konto" asks: afterwards the setup window is in
// front again, showing the next step, when it is still open and was asking for it.
TEST(SetupConnect, SigningInBringsTheOpenWindowBack) {
    struct Case {
        const char* name;
        std::function<void(Einr&)> meanwhile;  // after "Anmelden" was pressed
        bool back;
    };
    const std::vector<Case> cases{
        {"open", [](Einr&) {}, true},
        {"closed meanwhile", [](Einr& s) { s.w().handlers.spaeter(); }, false},
        {"agent connected meanwhile", [](Einr& s) { innen(s.e()).agentStand = Stand::laeuft; s.e().zeichnen(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Einr s;
        s.h.launch();
        ASSERT_EQ(s.h.setupWindows.created, 1);
        ASSERT_EQ(s.row("konto").button, "Anmelden");
        s.w().press("konto");
        EXPECT_TRUE(s.h.window().visible);
        c.meanwhile(s);
        const int presented = s.w().presented;
        s.h.probes.sofort = false;  // the check takes its time
        s.h.web().cookies = {Cookie{}};
        s.h.web().cookies[0].name = "ordaz_s";
        s.h.web().cookies[0].domain = "q.example";
        s.h.web().cookies[0].value = "neu";
        s.h.fenster().sitzungUebernehmen();
        ASSERT_EQ(innen(s.h.hub()).sitzung, "neu");
        EXPECT_EQ(s.w().presented, presented);  // not before the next step is drawn
        s.h.probes.laufen();
        EXPECT_EQ(s.w().presented, presented + (c.back ? 1 : 0));
        if (c.back) {
            EXPECT_TRUE(s.w().visible);
            EXPECT_EQ(s.row("konto").button, "Verbinden");
        }
        // Later sessions (a new login after a lock) leave the windows where they are.
        s.h.web().cookies[0].value = "noch neuer";
        s.h.fenster().sitzungUebernehmen();
        s.h.probes.laufen();
        EXPECT_EQ(s.w().presented, presented + (c.back ? 1 : 0));
    }
}

TEST(SetupConnect, ARefusedAgentIsSaidEverywhereAndConnectingAgainRecovers) {
    Einr s;
    s.connectAgent();
    innen(s.h.hub()).sitzung = "sitzung";  // signed in on the page
    s.h.status().setupStatusItem();
    s.h.agent().start();
    ASSERT_EQ(s.h.processes.spawned.size(), 1u);
    // The server forgot the token: the agent ends with its "access refused" status.
    s.h.processes.children.back()->end(AgentDienst::kZugangAbgelehnt);
    s.h.scheduler.runPosted();
    ASSERT_TRUE(s.h.setupWindows.window);  // the setup window comes up by itself
    EXPECT_TRUE(s.w().visible);
    s.h.probes.laufen();
    EXPECT_FALSE(s.row("konto").done);
    EXPECT_EQ(s.row("konto").text,
              "Quellhof hat den Zugang dieses Computers abgelehnt, die Zeiterfassung läuft "
              "nicht. Bitte neu verbinden.");
    EXPECT_EQ(s.row("konto").button, "Verbinden");
    EXPECT_EQ(innen(s.h.status()).statusLine->title(), StatusMenue::kAgentAbgelehnt);
    EXPECT_EQ(s.h.application.statusItem->state, StatusItem::State::problem);
    // The status poll keeps saying it.
    s.h.status().checkStatus();
    s.h.http.answer("/api/hub/menubar", 200, R"({"status":"arbeit"})");
    EXPECT_EQ(innen(s.h.status()).statusLine->title(), StatusMenue::kAgentAbgelehnt);
    s.h.scheduler.advance(3600);
    EXPECT_EQ(s.h.processes.spawned.size(), 1u);  // not restarted into the same refusal

    // "Verbinden" gets a new token; the agent runs again and the line is the server's again.
    s.h.processes.answer = [&](const std::string& program, const std::vector<std::string>&) {
        return RunResult{program == s.interpreter ? 0 : -1, ""};
    };
    s.w().press("konto");
    s.h.http.answer("agent/zeigen", 200, R"({"token":"agt_2"})");
    s.h.scheduler.runPosted();
    EXPECT_EQ(s.h.processes.spawned.size(), 2u);
    s.h.http.answer("/api/hub/menubar", 200, R"({"status":"arbeit"})");
    EXPECT_EQ(innen(s.h.status()).statusLine->title(), "Arbeit");
}

TEST(SetupConnect, WithoutAgentScriptNothingIsAsked) {
    Einr s;
    innen(s.h.hub()).sitzung = "sitzung";
    s.h.system.resources = s.h.home.path() + "/leer";
    s.e().zeigen();
    s.w().press("konto");
    EXPECT_EQ(s.w().hinweis, "Verbinden geht erst, wenn Python installiert ist.");
    EXPECT_EQ(s.h.http.sent(), 0u);
    EXPECT_FALSE(innen(s.e()).verbindet);
}

struct ConnectCase {
    const char* name;
    int status;
    const char* reply;
    int exitCode;  // of the connect command, when it runs
    const char* output;
    const char* message;  // "" none
};

class Connect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(Connect, TokenThenAgentCommand) {
    const auto& c = GetParam();
    Einr s;
    innen(s.h.hub()).sitzung = "sitzung";
    s.e().zeigen();
    ASSERT_EQ(innen(s.e()).agentStand, Stand::ohneZugang);
    s.h.processes.answer = [&](const std::string& program, const std::vector<std::string>&) {
        if (program == s.interpreter) {
            if (c.exitCode == 0) s.connectAgent();
            return RunResult{c.exitCode, c.output};
        }
        return RunResult{-1, "not found"};
    };
    s.w().press("konto");
    EXPECT_EQ(s.row("konto").text, "Wird verbunden …");
    const auto* request = s.h.http.find("/zeitauswertung/agent/zeigen");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, "{}");
    s.h.http.answer("agent/zeigen", c.status, c.reply);
    s.h.scheduler.runPosted();
    EXPECT_FALSE(innen(s.e()).verbindet);

    std::vector<test::FakeProcesses::Run> commands;
    for (const auto& run : s.h.processes.runs)
        if (run.program == s.interpreter) commands.push_back(run);
    const bool tokenGiven = std::string(c.reply).find("agt_1") != std::string::npos;
    ASSERT_EQ(commands.size(), tokenGiven ? 1u : 0u);
    if (tokenGiven) {
        EXPECT_EQ(commands[0].args,
                  (std::vector<std::string>{s.h.system.resources + "/agent/tracker.py", "verbinden",
                                            "https://q.example", "--neuer-token", "--ohne-app"}));
        EXPECT_EQ(commands[0].input, "agt_1");
        ASSERT_TRUE(commands[0].environment);
        EXPECT_EQ(commands[0].environment->at("ORDAZ_CONFIG"), s.h.agent().einstellungen());
    }
    EXPECT_EQ(s.w().hinweis, c.message);
    EXPECT_EQ(s.w().hinweisVisible, std::string(c.message) != "");
    EXPECT_EQ(s.h.processes.spawned.size(), c.exitCode == 0 && tokenGiven ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Connect,
    ::testing::Values(
        ConnectCase{"connected", 200, R"({"token":"agt_1"})", 0, "Verbunden\n", ""},
        ConnectCase{"agent_explains", 200, R"({"token":"agt_1"})", 1,
                    "x\nNicht umgestellt: erster\nNicht umgestellt: zweiter\n\n",
                    "Nicht umgestellt: zweiter"},
        ConnectCase{"agent_silent", 200, R"({"token":"agt_1"})", 3, "Traceback\n",
                    "Verbinden hat nicht geklappt (Ende 3)."},
        ConnectCase{"no_token", 200, R"({"ok":true})", 0, "",
                    "Der Server hat keinen Zugang ausgegeben (200)."},
        ConnectCase{"empty_token", 200, R"({"token":""})", 0, "",
                    "Der Server hat keinen Zugang ausgegeben (200)."},
        ConnectCase{"token_not_text", 200, R"({"token":12})", 0, "",
                    "Der Server hat keinen Zugang ausgegeben (200)."},
        ConnectCase{"server_error", 403, R"({"error":"Kein Zugang für Agenten."})", 0, "",
                    "Kein Zugang für Agenten."}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies and agent output of any size reach the window as one short line: a whole
// page of "error" or one endless "Nicht umgestellt" line made the window 32,767 px high.
struct HostileTextCase {
    const char* name;
    int status;
    std::string reply;
    int exitCode;
    std::string output;
    const char* starts;  // what the hint begins with
};

class HostileText : public ::testing::TestWithParam<HostileTextCase> {};

TEST_P(HostileText, HintIsCleanedAndBounded) {
    const auto& c = GetParam();
    Einr s;
    innen(s.h.hub()).sitzung = "sitzung";
    s.e().zeigen();
    s.h.processes.answer = [&](const std::string& program, const std::vector<std::string>&) {
        if (program == s.interpreter) return RunResult{c.exitCode, c.output};
        return RunResult{-1, "not found"};
    };
    s.w().press("konto");
    s.h.http.answer("agent/zeigen", c.status, c.reply);
    s.h.scheduler.runPosted();
    const std::string& shown = s.w().hinweis;
    EXPECT_TRUE(s.w().hinweisVisible);
    EXPECT_EQ(shown.rfind(c.starts, 0), 0u) << shown.substr(0, 80);
    EXPECT_LE(g_utf8_strlen(shown.c_str(), -1), long(ServerText::kText));
    EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
    for (unsigned char ch : shown) EXPECT_GE(ch, 0x20) << "control character in the hint";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileText,
    ::testing::Values(
        HostileTextCase{"megabyte_error", 500,
                        R"({"error":"Fehler )" + std::string(1 << 20, 'x') + R"("})", 0, "",
                        "Fehler xxx"},
        HostileTextCase{"error_with_controls", 403,
                        R"({"error":"Kein\tZugang\n\u0007da\u2028 \u00ff"})", 0, "",
                        "Kein Zugang  da"},
        HostileTextCase{"endless_agent_line", 200, R"({"token":"agt_1"})", 1,
                        "x\nNicht umgestellt: " + std::string(60 * 1024, 'y') + "\xff\n",
                        "Nicht umgestellt: yyy"},
        HostileTextCase{"agent_line_with_controls", 200, R"({"token":"agt_1"})", 2,
                        "Nicht umgestellt:\tkein\rZugang\x1b[31m\n",
                        "Nicht umgestellt: kein Zugang [31m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupAllowAll, OrderOfTheRequests) {
    Einr s;
    s.h.probes.titelStand = Probes::Stand::offen;
    s.h.probes.mikro = 0;
    s.h.probes.running = {"firefox"};
    s.e().zeigen();
    innen(s.e()).mitteilung = 0;
    s.h.probes.calls.clear();
    s.w().handlers.alles();
    EXPECT_TRUE(innen(s.e()).laeuftAlles);
    EXPECT_FALSE(s.w().allesEnabled);
    EXPECT_EQ(s.h.notes.authorizationRequests, 1);
    EXPECT_TRUE(s.h.probes.calls.empty()) << "waits for the notification answer";
    s.h.notes.authorizationDone(true);
    EXPECT_TRUE(innen(s.h.status()).nativeNotes);
    EXPECT_EQ(s.h.probes.calls,
              (std::vector<std::string>{"mikrofonAnfragen", "login", "systemEventsStarten",
                                        "fragen:org.a11y.Bus", "fragen:firefox", "titelFragen"}));
    EXPECT_FALSE(innen(s.e()).laeuftAlles);
    EXPECT_TRUE(innen(s.e()).titelGefragt);
}

TEST(SetupAllowAll, DeniedOnesAreNotAskedAgain) {
    Einr s;
    s.h.probes.mikro = 2;
    s.h.probes.notificationStatus = 1;
    s.e().zeigen();
    s.h.probes.calls.clear();
    s.w().handlers.alles();
    EXPECT_EQ(s.h.notes.authorizationRequests, 0);
    EXPECT_EQ(s.h.probes.calls, (std::vector<std::string>{"login", "systemEventsStarten",
                                                           "fragen:org.a11y.Bus"}));
    EXPECT_TRUE(s.w().allesEnabled);
}

TEST(SetupAllowAll, DoneClosesTheWindow) {
    Einr s;
    s.connectAgent();
    s.login.state = LoginItem::Enabled;
    s.h.probes.codes = {{"org.a11y.Bus", 0}};
    s.h.probes.installed = {"org.a11y.Bus"};
    s.e().beimStart(false);  // starts the agent; no window needed
    s.e().zeigen();
    ASSERT_EQ(s.w().alles, "Fertig");
    s.w().handlers.alles();
    EXPECT_FALSE(s.w().visible);
    EXPECT_EQ(s.h.notes.authorizationRequests, 0);
}

TEST(SetupRowActions, AskFirstThenOpenSettings) {
    Einr s;
    s.h.probes.titelStand = Probes::Stand::offen;
    s.e().zeigen();
    s.w().press("titel");
    s.w().press("titel");
    EXPECT_EQ(s.h.probes.seiten, std::vector<Probes::Seite>{Probes::Seite::Bedienungshilfen});
    innen(s.e()).autoCodes = {{"firefox", -1743}};
    s.w().press("browser");
    EXPECT_EQ(s.h.probes.seiten.back(), Probes::Seite::Automation);
    innen(s.e()).mitteilung = 1;
    s.w().press("mitteilung");
    EXPECT_EQ(s.h.probes.seiten.back(), Probes::Seite::Mitteilungen);
    s.w().press("python");
    EXPECT_EQ(s.h.probes.calls.back(), "pythonInstallieren");
}

TEST(SetupRowActions, LoginItemFailureIsShown) {
    Einr s;
    s.login.error = "Keine Schreibrechte";
    s.e().zeigen();
    s.w().press("anmelden");
    EXPECT_EQ(s.w().hinweis, "Autostart ließ sich nicht einschalten: Keine Schreibrechte");
}

}  // namespace
}  // namespace orda
