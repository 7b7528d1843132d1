/*
 * Drives the hub client through a harness that holds back each HTTP request until the test answers
 * it, so a test decides when a reply arrives and what it says. The tests cover the URLs built from
 * the configured address, the choice of credentials, the shape of a request and what a 401 does to
 * a session or a password. Session, lock and loaded configuration are read and set directly
 * through `innen`. The last tests launch the program first, then offer cookies in the web view and
 * let the window adopt one as the session.
 */
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

std::string configWith(const std::string& url, const std::string& user,
                       const std::string& password) {
    return Json{{"url", url}, {"user", user}, {"password", password}}.dump();
}

// The initial -1 differs from 0, which stands for no access or a time-out, so a callback that
// never ran can be told from one that reported failure. `calls` adds up when one Reply serves
// several requests.
struct Reply {
    int status = -1;
    std::optional<Json> answer;
    int calls = 0;
};

// The callback holds a reference, so the Reply has to exist until the request is answered.
HubClient::Fertig into(Reply& r) {
    return [&r](int s, std::optional<Json> a) {
        r.status = s;
        r.answer = std::move(a);
        ++r.calls;
    };
}

TEST(HubUrls, ReplacePathAndQueryAndDropFragment) {
    Harness h;
    h.configure(configWith("http://127.0.0.1:8800/app?x=1#frag", "", ""));
    // Scheme, host and port stay; `/app`, `x=1` and the fragment of the configured address must
    // not show up in the result.
    EXPECT_EQ(h.hub().erfURL("erfassung/zustand", "app=1&karte=1"),
              "http://127.0.0.1:8800/api/hub/x/erfassung/zustand?app=1&karte=1");
    EXPECT_EQ(h.hub().fokusURL("tag", "d=2026-12-30"),
              "http://127.0.0.1:8800/api/hub/x/fokus/tag?d=2026-12-30");
    EXPECT_EQ(h.hub().fokusURL("stop"), "http://127.0.0.1:8800/api/hub/x/fokus/stop");

    h.configure(configWith("kein url", "", ""));
    EXPECT_EQ(h.hub().fokusURL("stop"), std::nullopt);
    EXPECT_EQ(h.hub().eigenerHost(), std::nullopt);
}

struct CredentialCase {
    const char* name;
    const char* url;
    const char* password;
    bool session;
    const char* authorization;  // expected header, nullptr: none
    bool cookie;
    bool access;
};

class Credentials : public ::testing::TestWithParam<CredentialCase> {};

// The order is team key, then session cookie, then password. `team_key_beats_session` sets all
// three and expects only the Bearer header.
TEST_P(Credentials, FirstMatchWins) {
    const auto& c = GetParam();
    Harness h;
    h.configure(configWith(c.url, "anna", c.password));
    if (c.session) innen(h.hub()).sitzung = "s3cr3t";

    EXPECT_EQ(h.hub().hatZugang(), c.access);
    HttpRequest request;
    h.hub().authorize(request);
    auto auth = request.header("Authorization");
    if (c.authorization) EXPECT_EQ(auth, std::string(c.authorization));
    else EXPECT_EQ(auth, std::nullopt);
    EXPECT_EQ(request.header("Cookie").has_value(), c.cookie);
    // The cookie jar is off exactly when the session cookie is set by hand.
    EXPECT_EQ(request.useCookieJar, !c.cookie);
    if (c.cookie) EXPECT_EQ(request.header("Cookie"), "ordaz_s=s3cr3t");
}

// The fragment counts as a key only below `/team`: `/team/x#key1` gives access, `/app#key1` does
// not. The password case has a letter outside ASCII, which pins how the Basic value is encoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Credentials,
    ::testing::Values(
        CredentialCase{"team_key", "http://h/team#key1", "", false, "Bearer key1", false, true},
        CredentialCase{"team_key_beats_session", "http://h/team/x#key1", "pw", true,
                       "Bearer key1", false, true},
        CredentialCase{"team_without_key", "http://h/team", "", false, nullptr, false, false},
        CredentialCase{"fragment_outside_team", "http://h/app#key1", "", false, nullptr, false,
                       false},
        CredentialCase{"session_beats_password", "http://h/app", "pw", true, nullptr, true, true},
        CredentialCase{"password", "http://h/app", "pässwort", false,
                       "Basic YW5uYTpww6Rzc3dvcnQ=", false, true},
        CredentialCase{"nothing", "http://h/app", "", false, nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HubRequest, NoAccessAnswersAtOnceWithoutSending) {
    Harness h;
    h.configure(configWith("http://h/team", "", ""));
    Reply r;
    // The callback runs inside this call, so the result can be checked without any answer from the
    // server.
    h.hub().fokusAnfrage("http://h/api/hub/x/fokus/stop", Json::object(), into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.answer);
    EXPECT_EQ(h.http.sent(), 0u);

    innen(h.hub()).cfgFehlt = true;  // even a password gives no access without a file
    innen(h.hub()).cfg->password = "pw";
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(h.http.sent(), 0u);
}

TEST(HubRequest, PostCarriesJsonOriginAndTimeout) {
    Harness h;
    h.configure(configWith("http://127.0.0.1:8800/app", "u", "p"));
    Reply r;
    h.hub().fokusAnfrage(*h.hub().fokusURL("start"), Json{{"task_id", 7}}, into(r));
    ASSERT_EQ(h.http.pending().size(), 1u);
    const auto& req = h.http.pending()[0].request;
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.timeoutSeconds, 8);
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    // The Origin is scheme, host and port, without the path `/app`.
    EXPECT_EQ(req.header("Origin"), "http://127.0.0.1:8800");
    EXPECT_EQ(req.body, R"({"task_id":7})");
    EXPECT_EQ(r.calls, 0);  // never before the answer

    // No body turns the request into a GET, without Origin and Content-Type. The POST is still
    // unanswered, so this one is at index 1.
    h.hub().fokusAnfrage(*h.hub().fokusURL("tag", "d=1"), std::nullopt, into(r));
    const auto& get = h.http.pending()[1].request;
    EXPECT_EQ(get.method, "GET");
    EXPECT_FALSE(get.header("Origin"));
    EXPECT_FALSE(get.header("Content-Type"));
    EXPECT_FALSE(get.body);

    h.configure(configWith("https://q.example/app", "u", "p"));
    h.hub().fokusAnfrage("https://q.example/x", Json::object(), into(r));
    EXPECT_EQ(h.http.pending()[2].request.header("Origin"), "https://q.example");
}

TEST(HubRequest, BodiesThatAreNoObjectGiveNoAnswer) {
    Harness h;
    h.configure(configWith("http://h/app", "u", "p"));
    for (auto [body, expectAnswer] :
         {std::pair{R"({"todos":[]})", true}, std::pair{"[1,2]", false}, std::pair{"", false},
          std::pair{"<html>", false}, std::pair{"\"text\"", false}}) {
        Reply r;
        h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
        h.http.answer("/x", 500, body);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.answer.has_value(), expectAnswer) << body;
    }
    Reply r;
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    h.http.answer("/x", 0, "");  // time-out
    EXPECT_EQ(r.status, 0);
    // Only a rejection may lock; a server that is out of reach says nothing about the password.
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
}

TEST(HubRequest, RejectedPasswordLocksUntilTheFileChanges) {
    Harness h;
    h.configure(configWith("http://h/app", "u", "falsch"));
    Reply r;
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    h.http.answer("/x", 401, R"({"error":"nein"})");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.answer->value("error", ""), "nein");
    // The lock is the address, user and password that were rejected, joined by line breaks, so a
    // change to one of them no longer matches it.
    EXPECT_EQ(innen(h.hub()).fokusGesperrtFuer, "http://h/app\nu\nfalsch");

    // Locked: the fixed answer, nothing sent, the file read again each time.
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.answer->value("error", ""),
              "Anmeldung abgelehnt. Bitte Zugang in ~/.orda-zeit/app.json prüfen.");
    EXPECT_EQ(h.http.sent(), 1u);

    // The user fixes the password: the next request goes out with it.
    h.home.writeConfig(configWith("http://h/app", "u", "richtig"));
    // The file is read before the lock is compared: the key now ends in `richtig`, the noted one
    // in `falsch`, so the request goes out although the lock is still set.
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    EXPECT_EQ(h.http.sent(), 2u);
    EXPECT_EQ(innen(h.hub()).cfg->password, "richtig");
    EXPECT_TRUE(innen(h.hub()).fokusGesperrtFuer);  // until an answer clears or replaces it
    h.http.answer("/x", 200, "{}");
    EXPECT_EQ(r.status, 200);
}

// A 401 to a session drops the session and leaves the lock unset, so a configured password could
// still be tried. Here it is empty, so the second request ends at once with status 0.
TEST(HubRequest, RejectedSessionFallsBackInsteadOfLocking) {
    Harness h;
    h.configure(configWith("http://h/app", "u", ""));
    innen(h.hub()).sitzung = "abc";
    Reply r;
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    EXPECT_EQ(h.http.pending()[0].request.header("Cookie"), "ordaz_s=abc");
    h.http.answer("/x", 401, "{}");
    EXPECT_FALSE(innen(h.hub()).sitzung);
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
    // Nothing else gives access now.
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    EXPECT_EQ(h.http.sent(), 1u);
    EXPECT_EQ(r.status, 0);
}

// The password changes while the request is in flight. Noting the current one would lock out
// `neu`, which the server has never seen.
TEST(HubRequest, LockNotesTheKeyOfTheRequestNotOfTheAnswerTime) {
    Harness h;
    h.configure(configWith("http://h/app", "u", "alt"));
    Reply r;
    h.hub().fokusAnfrage("http://h/x", std::nullopt, into(r));
    innen(h.hub()).cfg->password = "neu";
    h.http.answer("/x", 401, "");
    EXPECT_EQ(innen(h.hub()).fokusGesperrtFuer, "http://h/app\nu\nalt");
}

class Adoption : public ::testing::Test {
protected:
    void SetUp() override {
        // The password stays empty because a configured one prevents adoption.
        h.configure(configWith("http://127.0.0.1:8800/app", "", ""));
        h.launch();
    }
    Cookie cookie(const std::string& domain, const std::string& value,
                  const std::string& name = "ordaz_s") {
        Cookie c;
        c.name = name;
        c.domain = domain;
        c.value = value;
        return c;
    }
    Harness h;
};

TEST_F(Adoption, TakesTheCookieOfTheExactHost) {
    // Each of the first three cookies fails on one point: the leading dot, the empty value, the
    // name. The right one comes last, so taking the first cookie would be noticed.
    h.web().cookies = {cookie(".127.0.0.1", "dot"), cookie("127.0.0.1", "", "ordaz_s"),
                       cookie("127.0.0.1", "x", "other"), cookie("127.0.0.1", "gut")};
    // Adopting a session also lifts an earlier lock.
    innen(h.hub()).fokusGesperrtFuer = "locked";
    h.fenster().sitzungUebernehmen();
    EXPECT_EQ(innen(h.hub()).sitzung, "gut");
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
}

TEST_F(Adoption, IgnoresOtherDomainsAndPasswords) {
    h.web().cookies = {cookie(".127.0.0.1", "dot"), cookie("localhost", "lh")};
    h.fenster().sitzungUebernehmen();
    EXPECT_FALSE(innen(h.hub()).sitzung);

    h.web().cookies = {cookie("127.0.0.1", "gut")};
    innen(h.hub()).cfg->password = "pw";  // the app logs in itself then
    h.fenster().sitzungUebernehmen();
    EXPECT_FALSE(innen(h.hub()).sitzung);
}

}  // namespace
}  // namespace orda
