#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

struct PollCase {
    const char* name;
    int status;
    const char* body;
    const char* kurz;
    const char* statusLine;
    const char* unreadLine;
    const char* dueLine;
};

class StatusPoll : public ::testing::TestWithParam<PollCase> {};

TEST_P(StatusPoll, ComposesTitleAndLines) {
    const auto& c = GetParam();
    Harness h;
    h.home.writeConfig(R"({"url":"http://q.example:9000/app?x=1#f","user":"u","password":"p"})");
    h.launch();
    h.status().checkStatus();
    auto* request = h.http.find("/api/hub/menubar");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://q.example:9000/api/hub/menubar");
    EXPECT_EQ(request->timeoutSeconds, 8);
    EXPECT_EQ(request->header("Authorization"), "Basic dTpw");
    h.http.answer("/api/hub/menubar", c.status, c.body);

    EXPECT_EQ(innen(h.status()).statusKurz, c.kurz);
    EXPECT_EQ(h.application.statusItem->title,
              std::string(c.kurz).empty() ? "" : std::string(" ") + c.kurz);
    EXPECT_EQ(innen(h.status()).statusLine->title(), c.statusLine);
    EXPECT_EQ(innen(h.status()).unreadLine->title(), c.unreadLine);
    EXPECT_EQ(innen(h.status()).dueLine->title(), c.dueLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusPoll,
    ::testing::Values(
        PollCase{"project_and_unread", 200,
                 R"({"status":"arbeit","project":"Kunde A","since":"08:15","unread":3,"due":2})",
                 "Kunde A · 3", "Arbeit: Kunde A · seit 08:15", "Mitteilungen · 3 neu",
                 "Aufgaben · 2 fällig"},
        PollCase{"work_without_project", 200, R"({"status":"arbeit","unread":0})", "", "Arbeit",
                 "Mitteilungen", "Aufgaben"},
        PollCase{"work_unread_only", 200, R"({"status":"arbeit","unread":3})", "3", "Arbeit",
                 "Mitteilungen · 3 neu", "Aufgaben"},
        PollCase{"pause", 200, R"({"status":"pause","unread":0})", "Pause", "Pause",
                 "Mitteilungen", "Aufgaben"},
        PollCase{"meeting_since", 200, R"({"status":"meeting","since":"10:00"})", "Meeting",
                 "Meeting · seit 10:00", "Mitteilungen", "Aufgaben"},
        PollCase{"unknown_code", 200, R"({"status":"urlaub"})", "urlaub", "urlaub",
                 "Mitteilungen", "Aufgaben"},
        PollCase{"long_project", 200,
                 R"({"status":"arbeit","project":"Kundenprojekt Nordstadt"})",
                 "Kundenprojekt Nordsta…", "Arbeit: Kundenprojekt Nordstadt", "Mitteilungen",
                 "Aufgaben"},
        PollCase{"project_of_22", 200, R"({"project":"Kundenprojekt Nordstad"})",
                 "Kundenprojekt Nordstad", "Zeiterfassung meldet gerade nichts", "Mitteilungen",
                 "Aufgaben"},
        PollCase{"mistyped_keys", 200, R"({"status":7,"project":null,"unread":"3","due":1.5})",
                 "", "Zeiterfassung meldet gerade nichts", "Mitteilungen", "Aufgaben"},
        PollCase{"since_without_status", 200, R"({"since":"08:00"})", "",
                 "Zeiterfassung meldet gerade nichts", "Mitteilungen", "Aufgaben"},
        PollCase{"not_json", 200, "<html>", "", "Zeiterfassung meldet gerade nichts",
                 "Mitteilungen", "Aufgaben"},
        PollCase{"unauthorized", 401, R"({"error":"nein"})", "",
                 "Anmeldung abgelehnt. Bitte Zugang in ~/.orda-zeit/app.json prüfen.",
                 "Mitteilungen", "Aufgaben"},
        PollCase{"error_with_body", 500, R"({"unread":2})", "2", "Server nicht erreichbar",
                 "Mitteilungen · 2 neu", "Aufgaben"},
        PollCase{"no_answer", 0, "", "", "Server nicht erreichbar", "Mitteilungen",
                 "Aufgaben"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusPollAccess, NothingSentWithoutAccessOrValidAddress) {
    for (const char* cfg : {R"({"url":"http://h/app","user":"","password":""})",
                            R"({"url":"kein url","user":"u","password":"p"})"}) {
        Harness h;
        h.home.writeConfig(cfg);
        h.launch();
        h.http.clear();
        innen(h.status()).statusLine->setTitle("vorher");
        h.status().checkStatus();
        EXPECT_FALSE(h.http.find("menubar")) << cfg;
        EXPECT_EQ(innen(h.status()).statusLine->title(), "vorher");
    }
}

TEST(StatusPollAccess, ALockedKeySaysSoUntilTheFileIsMended) {
    Harness h;
    h.home.writeConfig(R"({"url":"http://h/app","user":"u","password":"falsch"})");
    h.launch();
    h.status().checkStatus();
    h.http.answer("menubar", 401, R"({"error":"nein"})");
    const std::string locked = HubClient::kAbgelehnt;
    EXPECT_EQ(innen(h.status()).statusLine->title(), locked);

    h.http.clear();
    innen(h.status()).statusLine->setTitle("vorher");
    h.status().checkStatus();
    EXPECT_FALSE(h.http.find("menubar"));  // the lock holds: nothing goes out
    EXPECT_EQ(innen(h.status()).statusLine->title(), locked);

    h.home.writeConfig(R"({"url":"http://h/app","user":"u","password":"richtig"})");
    h.status().checkStatus();
    ASSERT_TRUE(h.http.find("menubar"));
    h.http.answer("menubar", 200, R"({"status":"pause"})");
    EXPECT_EQ(innen(h.status()).statusLine->title(), "Pause");
}

TEST(StatusPollRecovery, SuccessRestartsAWaitingWindow) {
    Harness h;
    h.home.writeConfig(R"({"url":"http://h/app","user":"u","password":"p"})");
    h.launch();
    h.http.clear();
    innen(h.fenster()).wartetAufServer = true;
    innen(h.fenster()).tries = 5;
    h.status().checkStatus();
    h.http.answer("menubar", 500, "");
    EXPECT_TRUE(innen(h.fenster()).wartetAufServer);
    h.status().checkStatus();
    h.http.answer("menubar", 200, "{}");
    EXPECT_FALSE(innen(h.fenster()).wartetAufServer);
    EXPECT_EQ(innen(h.fenster()).tries, 0);
    EXPECT_TRUE(h.http.find("/health"));
}

}  // namespace
}  // namespace orda

namespace orda {
namespace {

// The tray lines under an English desktop: labels, counts with their plural forms, and the
// lines the program says itself, all from the catalogue.
TEST(StatusPollInEnglish, LinesFromTheCatalogue) {
    const struct {
        int status;
        const char* body;
        const char* statusLine;
        const char* unreadLine;
        const char* dueLine;
    } rows[] = {
        {200, R"({"status":"pause","since":"10:00","unread":1,"due":1})", "Break · since 10:00",
         "Notifications · 1 new", "Tasks · 1 due"},
        {200, R"({"status":"arbeit","project":"Kunde A","unread":3,"due":12})", "Work: Kunde A",
         "Notifications · 3 new", "Tasks · 12 due"},
        {200, R"({"unread":0})", "Time tracking reports nothing right now", "Notifications",
         "Tasks"},
        {500, "", "Server not reachable", "Notifications", "Tasks"},
    };
    test::Sprachwahl englisch({"en_US", "en"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        test::Harness h;
        h.home.writeConfig(R"({"url":"http://q.example:9000/app","user":"u","password":"p"})");
        h.launch();
        h.status().checkStatus();
        h.http.answer("/api/hub/menubar", row.status, row.body);
        EXPECT_EQ(innen(h.status()).statusLine->title(), row.statusLine);
        EXPECT_EQ(innen(h.status()).unreadLine->title(), row.unreadLine);
        EXPECT_EQ(innen(h.status()).dueLine->title(), row.dueLine);
    }
}

}  // namespace
}  // namespace orda
