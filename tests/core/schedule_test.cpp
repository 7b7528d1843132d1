// The requests per minute of each endpoint over an hour of virtual time, against the table
// in docs/schedule.md; setup checks only while the setup window is open.
#include <gtest/gtest.h>

#include <deque>

#include "core/virtual_server.h"
#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;
using test::reply;
using test::VirtualServer;

const char* kConfig = R"({"url":"http://127.0.0.1:8800/app","user":"u","password":"p"})";

// docs/schedule.md, steady state: requests per minute.
const std::map<std::string, int> kTable = {
    {"GET /api/hub/menubar", 2},           {"GET /api/hub/push", 4},
    {"GET /api/admin/pending", 1},         {"GET /api/hub/x/fokus/tag", 2},
    {"GET /api/hub/x/erfassung/zustand", 4},
};
// Once at launch.
const std::map<std::string, int> kLaunch = {{"GET /health", 1}, {"POST /api/login", 1}};

// Replies of a server with nothing new to say: no hub items, no question.
HttpResponse quiet(const HttpRequest&, const std::string& path) {
    if (path == "/health") return reply(200, R"({"ok":true})");
    if (path == "/api/login") {
        auto r = reply(200, R"({"ok":true})");
        r.cookies.push_back(Cookie{"ordaz_s", "s1", "127.0.0.1"});
        return r;
    }
    if (path == "/api/hub/menubar") return reply(200, R"({"status":"arbeit","project":"Kunde A"})");
    if (path == "/api/hub/push") return reply(200, R"({"items":[]})");
    if (path == "/api/admin/pending") return reply(200, R"({"items":[]})");
    if (path == "/api/hub/x/fokus/tag") return reply(200, R"({"todos":[]})");
    if (path == "/api/hub/x/erfassung/zustand") return reply(200, R"({"privat":false})");
    return reply(404, "{}");
}

struct Scheduled {
    Harness h;
    VirtualServer server{h.scheduler, h.http, quiet};

    explicit Scheduled(bool agentConnected = true) {
        h.home.writeConfig(kConfig);
        // A connected agent keeps the setup window (and its checks) closed at launch.
        if (agentConnected) test::writeFile(h.home.path() + "/.orda-zeit/config.json", "{}");
        h.launch();
        server.serve();
        for (auto& done : h.web().cookieDone) done();
        h.web().cookieDone.clear();
    }
};

TEST(Schedule, AnHourMatchesTheTableMinuteByMinute) {
    Scheduled s;
    s.server.run(3599);  // the ticks of second 3600 belong to the next hour
    std::map<std::string, int> expected = kLaunch;
    for (const auto& [key, perMinute] : kTable) expected[key] = 60 * perMinute;
    EXPECT_EQ(s.server.totals(), expected);
    for (long long m = 0; m < 60; ++m)
        for (const auto& [key, perMinute] : kTable)
            EXPECT_EQ(s.server.inMinute(key, m), perMinute) << key << " in minute " << m;
    EXPECT_EQ(s.h.web().loads.size(), 1u);  // the page, once
}

TEST(Schedule, SetupChecksOnlyWhileTheWindowIsOpen) {
    Scheduled s;
    auto checks = [&] { return s.h.probes.statusAnfragen; };
    s.server.run(60);
    EXPECT_EQ(checks(), 0);

    s.server.resetCounts();
    s.h.app->einrichtungZeigen();
    s.server.run(60);
    EXPECT_EQ(checks(), 1 + 40);  // one on showing, then every 1.5 s
    // The checks send nothing: the minute still has the table's requests.
    for (const auto& [key, perMinute] : kTable) EXPECT_EQ(s.server.total(key), perMinute) << key;
    EXPECT_EQ(s.server.totals().size(), kTable.size());

    ASSERT_TRUE(s.h.setupWindows.window);
    s.h.setupWindows.window->close();
    const int atClose = checks();
    s.server.run(120);
    EXPECT_EQ(checks(), atClose);
}

TEST(Schedule, WithoutAConnectedAgentTheSetupWindowChecksFromLaunch) {
    Scheduled s(/*agentConnected=*/false);
    ASSERT_TRUE(s.h.setupWindows.window && s.h.setupWindows.window->visible);
    const int atLaunch = s.h.probes.statusAnfragen;
    s.server.run(60);
    EXPECT_EQ(s.h.probes.statusAnfragen - atLaunch, 40);
}

// A server that takes every hub request and never answers: each gives up after its 8 s,
// as the HTTP adapter does, and the program asks no more often than the table.
TEST(Schedule, AServerThatNeverAnswersGetsNoExtraRequestsAndNoPileUp) {
    Scheduled s;
    struct Sent {
        std::string url, key;
        TimePoint at;
        double timeout;
    };
    std::deque<Sent> open;  // in the order of FakeHttp's pending list
    std::map<std::string, int> total, inFlight, most;
    std::map<std::string, std::vector<double>> overlapAt;  // seconds after launch
    for (int t = 1; t < 3600; ++t) {
        s.h.scheduler.advance(1);
        const auto& pending = s.h.http.pending();
        for (size_t i = open.size(); i < pending.size(); ++i) {
            const HttpRequest& r = pending[i].request;
            auto url = Url::parse(r.url);
            const std::string key = r.method + " " + (url ? url->path : r.url);
            open.push_back({r.url, key, s.h.scheduler.now(), r.timeoutSeconds});
            ++total[key];
            most[key] = std::max(most[key], ++inFlight[key]);
            if (inFlight[key] > 1) overlapAt[key].push_back(t);
        }
        for (auto it = open.begin(); it != open.end();) {
            if (s.h.scheduler.now() - it->at < std::chrono::duration<double>(it->timeout)) {
                ++it;
                continue;
            }
            HttpResponse timedOut;
            timedOut.error = "Zeitüberschreitung bei der Anforderung.";
            --inFlight[it->key];
            const std::string url = it->url;
            it = open.erase(it);
            ASSERT_TRUE(s.h.http.answer(url, timedOut));
        }
        ASSERT_EQ(open.size(), s.h.http.pending().size());
    }
    std::map<std::string, int> expected;
    for (const auto& [key, perMinute] : kTable) expected[key] = 60 * perMinute;
    EXPECT_EQ(total, expected);
    for (const auto& [key, n] : most) EXPECT_EQ(n, key == "GET /api/hub/push" ? 2 : 1) << key;
    // The hub items' one-shot at 8 s still waits when the first 15-second tick goes out.
    EXPECT_EQ(overlapAt["GET /api/hub/push"], (std::vector<double>{15}));
}

// Requests beyond the timers: each event adds exactly these.
TEST(Schedule, EventsAddTheirOwnRequests) {
    struct Case {
        const char* name;
        std::function<void(Harness&, VirtualServer&)> event;
        std::map<std::string, int> extra;
    };
    const Case cases[] = {
        {"menu opened (last to-do load older than 10 s)",
         [](Harness& h, VirtualServer&) {
             h.application.statusItem->willOpen();
             h.application.statusItem->didClose();
         },
         {{"GET /api/hub/x/fokus/tag", 1}, {"GET /api/hub/x/erfassung/zustand", 1}}},
        {"menu opened twice within 10 s of a load",
         [](Harness& h, VirtualServer& server) {
             for (int i = 0; i < 2; ++i) {
                 h.application.statusItem->willOpen();
                 server.serve();
                 h.application.statusItem->didClose();
             }
         },
         {{"GET /api/hub/x/fokus/tag", 1}, {"GET /api/hub/x/erfassung/zustand", 1}}},
        {"hub items arrive",
         [](Harness& h, VirtualServer& server) {
             h.status().checkHub();
             ASSERT_TRUE(h.http.answer("/api/hub/push", 200, R"({"items":[{"id":1,"text":"Hallo"}]})"));
             server.serve();
         },
         {{"GET /api/hub/menubar", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        s.server.run(20);  // the first loads are 14 s old, no timer is due
        s.server.resetCounts();
        c.event(s.h, s.server);
        s.server.serve();
        EXPECT_EQ(s.server.totals(), c.extra);
    }
}

}  // namespace
}  // namespace orda
