/*
 * Follows the start sequence from the configuration to the shown page: health check, start of a
 * local server if needed, login, cookie, page. The tests play the server by answering the pending
 * request, where status 0 stands for no answer, and move a fake clock for the waits. Two internal
 * values carry the state between steps: `tries` counts the failed checks of a server being
 * started, and `wartetAufServer` says that the sequence gave up and the unreachable page is
 * showing. Later cases cover failed navigation, the repeated check and the end of the web process.
 */
#include <gtest/gtest.h>

#include "fakes/harness.h"
#include "web/status_page.h"

namespace orda {
namespace {

using test::Harness;

std::string config(const std::string& url, const std::string& password,
                   std::optional<std::string> serverDir = std::nullopt) {
    // "server_dir" is left out entirely when not given, instead of being written as null.
    Json doc{{"url", url}, {"user", "anna"}, {"password", password}};
    if (serverDir) doc["server_dir"] = *serverDir;
    return doc.dump();
}

// Returns the text of the status page loaded last, or an empty string if there was none. It takes
// everything from the first <div> to the last </div>, markup such as <br> included, and relies on
// the page having both.
std::string shownText(Harness& h) {
    if (h.web().htmlLoads.empty()) return "";
    const std::string& html = h.web().htmlLoads.back();
    auto open = html.find("<div>") + 5;
    return html.substr(open, html.rfind("</div>") - open);
}

TEST(Loading, WelcomeAndInvalidAddressPages) {
    {
        Harness h;
        h.launch();
        EXPECT_EQ(shownText(h), "Willkommen! Richte die App im kleinen Fenster ein.");
        EXPECT_EQ(h.http.sent(), 0u);
    }
    {
        // Lives in this block only, so the next one runs in the default language again.
        test::Sprachwahl englisch({"en_US"});
        Harness h;
        h.launch();
        EXPECT_EQ(shownText(h), "Welcome! Set up the app in the small window.");
    }
    {
        Harness h;
        h.home.writeConfig(config("keine adresse", ""));
        h.launch();
        EXPECT_EQ(shownText(h), "Die Adresse in ~/.orda-zeit/app.json ist ungültig.");
        EXPECT_EQ(h.http.sent(), 0u);
    }
}

TEST(Loading, HealthCheckKeepsFragmentDropsQueryAndCarriesNoCredentials) {
    Harness h;
    h.home.writeConfig(config("http://q.example:9000/team?x=1#key", "pw"));
    h.launch();
    auto* check = h.http.find("/health");
    ASSERT_TRUE(check);
    // The path is replaced and the query dropped, but the fragment stays. The password is set here
    // on purpose, to show that the check does not carry it.
    EXPECT_EQ(check->url, "http://q.example:9000/health#key");
    EXPECT_EQ(check->timeoutSeconds, 3);
    EXPECT_FALSE(check->header("Authorization"));
    EXPECT_FALSE(check->header("Cookie"));
}

// The first failure starts the server and the next check follows after 2.5 s, then four more at
// 1.5 s intervals, so the last one fails 8.5 s after launch. The counter is 1 after the first
// failure and stops at 5, because the sixth failure ends the sequence instead of counting on.
TEST(Loading, LocalServerStartedThenSixChecksThenUnreachable) {
    Harness h;
    h.home.writeConfig(config("http://127.0.0.1/app", "geheim", "/srv/quellhof"));
    h.launch();
    int checks = 0;
    // An ASSERT leaves just this lambda, not the test. A missing request therefore also shows in
    // the count of checks at the end.
    auto failCheck = [&] {
        ASSERT_TRUE(h.http.answer("/health", 0, ""));
        ++checks;
    };
    failCheck();
    ASSERT_EQ(h.processes.spawned.size(), 1u);
    const auto& spec = h.processes.spawned[0];
    EXPECT_EQ(spec.program, "/usr/bin/python3");
    // The address names no port, so 8800 is passed.
    EXPECT_EQ(spec.args, (std::vector<std::string>{"server.py", "8800"}));
    EXPECT_EQ(spec.workingDir, "/srv/quellhof");
    // Handed over in the environment, not among the arguments, which other users of the machine
    // can usually list.
    EXPECT_EQ(spec.extraEnv.at("ORDAZ_ADMIN_PASSWORD"), "geheim");
    EXPECT_TRUE(spec.discardOutput);
    EXPECT_EQ(shownText(h), "Server wird gestartet …");
    EXPECT_EQ(innen(h.fenster()).tries, 1);

    // Stops just short of the delay and then completes it, so a check that comes too early is
    // noticed as well as one that is missing.
    h.scheduler.advance(2.4);
    EXPECT_FALSE(h.http.find("/health"));
    h.scheduler.advance(0.1);
    failCheck();
    for (int i = 0; i < 4; ++i) {
        h.scheduler.advance(1.49);
        EXPECT_FALSE(h.http.find("/health"));
        h.scheduler.advance(0.01);
        failCheck();
    }
    EXPECT_EQ(checks, 6);
    EXPECT_EQ(innen(h.fenster()).tries, 5);
    EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
    EXPECT_EQ(shownText(h), std::string("Der Server unter 127.0.0.1 ist nicht erreichbar.<br>") +
                                StatusPage::retryHint);
    // This ends 18.5 s after launch. The poll at 8 s fell into the running sequence and the next
    // comes at 30 s, so no check is due in between.
    h.scheduler.advance(10);
    EXPECT_FALSE(h.http.find("/health"));
    EXPECT_EQ(h.processes.spawned.size(), 1u);
}

TEST(Loading, ServerThatComesUpIsShown) {
    Harness h;
    h.home.writeConfig(config("http://localhost:8811/app", "", "/srv/q"));
    h.launch();
    h.http.answer("/health", 0, "");
    // The port comes from the address, and "localhost" counts as local like 127.0.0.1.
    EXPECT_EQ(h.processes.spawned.at(0).args.at(1), "8811");
    h.scheduler.advance(2.5);
    h.http.answer("/health", 0, "");
    h.scheduler.advance(1.5);
    h.http.answer("/health", 200, "{\"ok\":true}");
    EXPECT_FALSE(innen(h.fenster()).wartetAufServer);
    EXPECT_EQ(h.web().loads.back(), "http://localhost:8811/app");
}

TEST(Loading, RemoteServerDownGivesUnreachableAfterOneCheck) {
    Harness h;
    // A server directory is configured, yet nothing is started, because the host is not this
    // machine.
    h.home.writeConfig(config("https://q.example/app", "", "/srv/q"));
    h.launch();
    // An answer with an error status counts as down, just like no answer.
    h.http.answer("/health", 503, "");
    EXPECT_TRUE(h.processes.spawned.empty());
    EXPECT_EQ(innen(h.fenster()).tries, 0);
    EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
    EXPECT_EQ(shownText(h).rfind("Der Server unter q.example ist nicht erreichbar.", 0), 0u);
}

TEST(Loading, InterpreterThatCannotStartEndsAtUnreachable) {
    Harness h;
    h.processes.failWith = "No such file or directory";
    h.home.writeConfig(config("http://127.0.0.1:8800/app", "", "/srv/q"));
    h.launch();
    h.http.answer("/health", 0, "");
    EXPECT_EQ(shownText(h), "Server konnte nicht gestartet werden: No such file or directory");
    // No process is kept after the failed start, and the next failed check goes straight to the
    // unreachable page.
    EXPECT_FALSE(innen(h.fenster()).server);
    h.scheduler.advance(2.5);
    h.http.answer("/health", 0, "");
    EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
    // The fake records the failed attempt too, so 1 means that there was no second one.
    EXPECT_EQ(h.processes.spawned.size(), 1u);
}

TEST(Loading, LoginThroughAFreshSessionThenCookieThenPage) {
    Harness h;
    h.home.writeConfig(config("http://q.example:9000/app?v=2#x", "pw"));
    h.launch();
    // A leftover lock that a successful login has to lift, as checked below.
    innen(h.hub()).fokusGesperrtFuer = "alt";
    h.http.answer("/health", 200, "");
    auto* login = h.http.find("/api/login");
    ASSERT_TRUE(login);
    // Neither query nor fragment of the configured address is carried over, while the page itself
    // is loaded with both.
    EXPECT_EQ(login->url, "http://q.example:9000/api/login");
    EXPECT_EQ(login->method, "POST");
    EXPECT_EQ(login->session, HttpRequest::Session::Ephemeral);
    EXPECT_EQ(login->timeoutSeconds, 5);
    EXPECT_EQ(login->header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(*login->body), (Json{{"user", "anna"}, {"password", "pw"}}));

    HttpResponse ok;
    ok.status = 200;
    // Two cookies, with the wanted one second: it has to be picked by name, and the other must not
    // reach the web view.
    ok.cookies = {Cookie{"andere", "1", "q.example"}, Cookie{"ordaz_s", "tok", "q.example"}};
    h.http.answer("/api/login", ok);
    EXPECT_EQ(innen(h.hub()).sitzung, "tok");
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
    ASSERT_EQ(h.web().cookies.size(), 1u);
    EXPECT_EQ(h.web().cookies[0].value, "tok");
    EXPECT_TRUE(h.web().loads.empty());  // not before the store has the cookie
    // The fake store reports completion when told to. Loading earlier could send the page's
    // request without the session.
    h.web().cookieDone.at(0)();
    EXPECT_EQ(h.web().loads, (std::vector<std::string>{"http://q.example:9000/app?v=2#x"}));
    EXPECT_EQ(h.web().lastTimeout, 60);
}

// A case in which the page loads without a session, either because no login is tried or because it
// brings no cookie. The status needs -1 for "none expected", since 0 already means no answer.
struct LoginSkip {
    const char* name;
    const char* url;
    const char* password;
    int loginStatus;  // -1: no login expected
};

class LoginCases : public ::testing::TestWithParam<LoginSkip> {};

TEST_P(LoginCases, PageLoadsWithoutCookie) {
    const auto& c = GetParam();
    Harness h;
    h.home.writeConfig(config(c.url, c.password));
    h.launch();
    h.http.answer("/health", 200, "");
    if (c.loginStatus >= 0) ASSERT_TRUE(h.http.answer("/api/login", c.loginStatus, "{}"));
    // Answering removes the request, so this holds for both kinds of case: no login was sent, or
    // it was not repeated after failing.
    EXPECT_FALSE(h.http.find("/api/login"));
    EXPECT_EQ(h.web().loads, (std::vector<std::string>{c.url}));
    EXPECT_FALSE(innen(h.hub()).sitzung);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginCases,
    ::testing::Values(LoginSkip{"empty_password", "http://h/app", "", -1},
                      LoginSkip{"team_path", "http://h/team#k", "pw", -1},
                      LoginSkip{"rejected", "http://h/app", "pw", 401},
                      LoginSkip{"no_answer", "http://h/app", "pw", 0},
                      LoginSkip{"ok_without_cookie", "http://h/app", "pw", 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loading, NavigationFailuresAndCancellations) {
    Harness h;
    h.home.writeConfig(config("http://h/app", ""));
    h.launch();
    // These four end without a message and leave the page as it is. The domain alone does not
    // decide: the failure with -1004 further down is also from "URL" and does bring up the page.
    for (auto [domain, code] : {std::pair{"URL", -999}, std::pair{"URL", -1012},
                                std::pair{"WebKitErrorDomain", 102},
                                std::pair{"WebKitErrorDomain", 204}}) {
        h.fenster().loadFailed({domain, code, "egal"});
        EXPECT_FALSE(innen(h.fenster()).wartetAufServer) << domain << code;
    }
    EXPECT_TRUE(h.web().htmlLoads.empty());
    h.fenster().loadFailed({"URL", -1004, "Verbindung abgelehnt"});
    EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
    EXPECT_EQ(shownText(h), std::string("Die Seite ließ sich nicht laden (Verbindung abgelehnt)."
                                        "<br>") + StatusPage::retryHint);
}

TEST(Loading, TextsFromOutsideAreEscapedOnTheStatusPage) {
    Harness h;
    h.home.writeConfig(config("http://h/app", ""));
    h.launch();
    h.fenster().loadFailed({"URL", -1202, "Zertifikat für <b>böse & co</b> \"ungültig\""});
    // The ampersand is escaped once and those of the other entities are not escaped again, while
    // the program's own <br> stays markup.
    EXPECT_EQ(shownText(h), std::string("Die Seite ließ sich nicht laden (Zertifikat für "
                                        "&lt;b&gt;böse &amp; co&lt;/b&gt; &quot;ungültig&quot;)."
                                        "<br>") + StatusPage::retryHint);

    // A second harness, as this text takes another route: the error of a process start, which
    // needs a local address and a server directory.
    Harness local;
    local.processes.failWith = "<img src=x onerror=alert(1)>";
    local.home.writeConfig(config("http://127.0.0.1:8800/app", "", "/srv/q"));
    local.launch();
    local.http.answer("/health", 0, "");
    EXPECT_EQ(shownText(local),
              "Server konnte nicht gestartet werden: &lt;img src=x onerror=alert(1)&gt;");
}

TEST(Loading, UnreachablePageRetriesTheHealthCheckOnThePollsSchedule) {
    // Without a password the status poll sends nothing, so it cannot notice the server.
    for (const char* password : {"", "pw"}) {
        // Names the password in a failure message, since both rounds run through the same lines.
        SCOPED_TRACE(password);
        Harness h;
        h.home.writeConfig(config("https://q.example/app", password));
        h.launch();
        ASSERT_TRUE(h.http.answer("/health", 0, ""));
        // The checks below therefore fall at 8 s, 30 s and 60 s after launch, each looked for
        // shortly before and then at its time.
        ASSERT_TRUE(innen(h.fenster()).wartetAufServer);
        // The polls 8 s after launch and every 30 s.
        h.scheduler.advance(7.9);
        EXPECT_FALSE(h.http.find("/health"));
        h.scheduler.advance(0.1);
        ASSERT_TRUE(h.http.answer("/health", 0, ""));
        h.scheduler.advance(21.9);
        EXPECT_FALSE(h.http.find("/health"));
        h.scheduler.advance(0.1);
        ASSERT_TRUE(h.http.answer("/health", 0, ""));
        EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
        // Counted before the successful check, to show that this check alone does not load another
        // status page.
        const size_t pages = h.web().htmlLoads.size();
        h.scheduler.advance(30);
        // This answers the poll's own check, which ends the waiting. The sequence then sends a
        // second one of its own, answered below.
        ASSERT_TRUE(h.http.answer("/health", 200, "{}"));
        EXPECT_FALSE(innen(h.fenster()).wartetAufServer);
        EXPECT_EQ(h.web().htmlLoads.size(), pages);  // still down: the page stayed as it was
        // Back: the sequence starts again, health check first.
        ASSERT_TRUE(h.http.answer("/health", 200, "{}"));
        // With a password the login comes next; even a rejected one leads on to the page.
        if (*password) ASSERT_TRUE(h.http.answer("/api/login", 401, ""));
        EXPECT_EQ(h.web().loads.back(), "https://q.example/app");
    }
}

TEST(Loading, WebProcessEndRestartsTheSequence) {
    Harness h;
    h.home.writeConfig(config("http://h/app", ""));
    h.launch();
    // Drops the check of the launch, so the one found below must come from the restart.
    h.http.clear();
    innen(h.fenster()).tries = 4;
    h.fenster().webProcessTerminated();
    EXPECT_EQ(innen(h.fenster()).tries, 0);
    EXPECT_TRUE(h.http.find("/health"));
}

TEST(Loading, FinishedLoadInFullScreenDropsTheAppClassAndAdoptsSession) {
    Harness h;
    h.home.writeConfig(config("http://h/app", ""));
    h.launch();
    // Set before the load finishes, because the script sent at that moment depends on it.
    h.window().fullScreen = true;
    h.web().cookies = {Cookie{"ordaz_s", "web", "h"}};
    h.web().finish("http://h/app");
    EXPECT_EQ(h.web().scripts.back(), "document.documentElement.classList.remove('ordaapp')");
    // The session can also come from the web view: a cookie of this name found there after a load
    // is taken over, although no login was sent.
    EXPECT_EQ(innen(h.hub()).sitzung, "web");
}

}  // namespace
}  // namespace orda
