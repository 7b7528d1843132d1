// A week of virtual time: every timer runs, the server's replies change through the day
// (status, hub items, pending entries, to-dos, capture questions, hints and warnings, now
// and then an error), the user opens the tray menu and answers some questions. Requests in
// flight, timers, menu items, cards, notifications, the remembered ids and the heap stay
// within bounds, and the last day looks like the second.
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/virtual_server.h"
#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;
using test::reply;
using test::VirtualServer;

constexpr long long kDay = 86400;

const char* kConfig = R"({"url":"http://127.0.0.1:8800/app","user":"u","password":"p"})";

// The server's side of the week; `t` is seconds since launch.
struct Week {
    long long t = 0;
    long long hubId = 0;
    long long lastHubBatch = -1;
    int statusCalls = 0, zustandCalls = 0;
    std::set<long long> pendingIdsServed;
    int answers = 0;

    HttpResponse operator()(const HttpRequest& request, const std::string& path) {
        const long long day = t / kDay, hour = (t % kDay) / 3600;
        if (path == "/health") return reply(200, R"({"ok":true})");
        if (path == "/api/login") {
            auto r = reply(200, "{}");
            r.cookies.push_back(Cookie{"ordaz_s", "s1", "127.0.0.1"});
            return r;
        }
        if (path == "/api/hub/menubar") {
            ++statusCalls;
            if (statusCalls % 97 == 0) return reply(500, R"({"error":"kaputt"})");
            if (statusCalls % 211 == 0) return reply(0, "");
            static const char* codes[] = {"arbeit", "pause", "meeting", "privat", "unklar", "urlaub"};
            Json body{{"status", codes[(t / 600) % 6]}, {"unread", (t / 900) % 5}, {"due", hour % 3}};
            if ((t / 600) % 2) body["project"] = "Kunde " + std::to_string(t / 600 % 7);
            body["since"] = "08:15";
            return reply(200, body.dump());
        }
        if (path == "/api/hub/push") {
            Json items = Json::array();
            // A few new items every ten minutes, a flood once a day.
            const long long batch = t / 600;
            if (batch != lastHubBatch) {
                lastHubBatch = batch;
                const int n = hour == 12 && (t % 3600) < 600 ? 150 : 1 + batch % 3;
                for (int i = 0; i < n; ++i)
                    items.push_back({{"id", ++hubId}, {"text", "Nachricht " + std::to_string(hubId)}});
            }
            return reply(200, Json{{"items", items}}.dump());
        }
        if (path == "/api/admin/pending") {
            // Three entries per two hours; one of two hours ago comes back.
            const long long w = t / 7200;
            Json items = Json::array();
            for (long long id : {3 * w, 3 * w + 1, 3 * w + 2, 3 * (w - 2)}) {
                if (id < 0) continue;
                pendingIdsServed.insert(id);
                items.push_back({{"id", id}, {"emp", "Ben"}, {"minutes", 30 + id % 60}, {"day", "03.05."}});
            }
            return reply(200, Json{{"items", items}}.dump());
        }
        if (path == "/api/hub/x/fokus/tag") {
            if (hour == 23) return reply(404, "{}");  // no list for a while: the section goes
            Json todos = Json::array();
            for (int id = 1; id <= 3; ++id)
                todos.push_back({{"task_id", id}, {"titel", "Aufgabe " + std::to_string(id)},
                                 {"erfasst_sek", t % 3600}, {"geplant_min", 60}, {"erledigt", id == 3}});
            Json body{{"todos", todos}, {"summe_sek", t % kDay}, {"ziel", {{"minuten", 480}, {"text", "Tag"}}}};
            if (const long long running = (t / 3600) % 3)
                body["laeuft"] = {{"task_id", running}, {"titel", "Aufgabe " + std::to_string(running)},
                                  {"seit_ts", 1'800'000'000 + t - t % 3600}};
            return reply(200, body.dump());
        }
        if (path == "/api/hub/x/erfassung/zustand") {
            ++zustandCalls;
            if (zustandCalls % 101 == 0) return reply(500, "{}");
            if (hour == 22 && (t % 3600) < 300) return reply(403, "{}");
            Json state{{"privat", hour == 13}, {"ziel_aktiv", {{"name", "Kunde A"}}}};
            // A question every 40 minutes, open for ten.
            if (t % 2400 < 600) {
                const long long id = 1000 + t / 2400;
                state["frage"] = {{"id", id}, {"titel", "Woran arbeitest du?"}, {"art", "weiter"},
                                  {"optionen", Json::array({{{"label", "Weiter"}, {"art", "weiter"}},
                                                            {{"label", "Privat"}, {"art", "privat"}},
                                                            {{"label", "Später"}, {"art", "spaeter"}}})}};
                if (id % 3 == 0) state["nur_menueleiste"] = true;
            } else if (t % 10800 < 1800) {
                state["hinweis"] = {{"id", 1 + t / 10800}, {"art", "wechsel"}, {"minuten", 12},
                                    {"seit", 1'800'000'000 + t},
                                    {"ziel", {{"name", "Kunde B"}, {"art", "kunde"}, {"id", 4}}}};
            }
            if (hour == 20) state["messfehler"] = {{"warnung", day + 1}, {"seit", 1'800'000'000 + t}};
            state["heute_todos"] = Json::array({{{"task_id", 1}, {"titel", "Aufgabe 1"}}});
            return reply(200, state.dump());
        }
        if (path == "/api/hub/x/buchung/ziele")
            return reply(200, R"({"gruppen":[],"ziele":[{"art":"projekt","id":1,"name":"Kunde A"}]})");
        if (path == "/api/hub/x/erfassung/antwort") {
            ++answers;
            return reply(200, "{}");
        }
        (void)request;
        return reply(200, "{}");
    }
};

size_t heapInUse() { return mallinfo2().uordblks; }

struct DayFigures {
    size_t maxPending = 0, maxTimers = 0, maxMenu = 0, maxCards = 0, maxHubWartet = 0,
           maxErfGezeigt = 0, maxFokusItems = 0, maxErfItems = 0, maxChildren = 0;
    size_t notifications = 0, known = 0, heap = 0;
};

TEST(Soak, AWeekOfTimersAndRepliesStaysWithinBounds) {
    Harness h;
    h.home.writeConfig(kConfig);
    test::writeFile(h.home.path() + "/.orda-zeit/config.json", "{}");  // agent connected
    Week week;
    VirtualServer server(h.scheduler, h.http, std::ref(week));
    const TimePoint start = h.scheduler.now();
    h.launch();
    ASSERT_TRUE(h.notes.authorizationDone);
    h.notes.authorizationDone(true);
    server.serve();
    for (auto& done : h.web().cookieDone) done();
    h.web().finish("http://127.0.0.1:8800/app");

    std::vector<DayFigures> days;
    DayFigures today;
    size_t alive = 0;
    for (long long t = 1; t <= 7 * kDay; ++t) {
        h.scheduler.advance(1);
        week.t = std::chrono::duration_cast<std::chrono::seconds>(h.scheduler.now() - start).count();
        today.maxPending = std::max(today.maxPending, h.http.pending().size());
        server.serve();
        // The user: opens the menu now and then, answers every other question in it.
        if (t % 420 == 0) {
            h.application.statusItem->willOpen();
            server.serve();
            h.application.statusItem->didClose();
        }
        if (t % 4800 == 300 && innen(h.erf()).erfItems.size() > 1) {
            innen(h.erf()).erfItems[1]->activate();  // the question's first option
            server.serve();
        }
        // From the fifth day on notifications go through notify-send, whose processes end.
        if (t == 4 * kDay) innen(h.status()).nativeNotes = false;
        alive = 0;
        for (const auto& child : h.processes.children) {
            if (child->alive && t % 3 == 0) child->end();
            alive += child->alive;
        }
        today.maxChildren = std::max(today.maxChildren, alive);
        today.maxTimers = std::max(today.maxTimers, h.scheduler.pendingTimers());
        today.maxMenu = std::max(today.maxMenu, static_cast<size_t>(innen(h.status()).statusMenu->count()));
        today.maxCards = std::max(today.maxCards, h.cards.windows.size());
        today.maxHubWartet = std::max(today.maxHubWartet, innen(h.status()).hubWartet.size());
        today.maxErfGezeigt = std::max(today.maxErfGezeigt, innen(h.erf()).erfGezeigt.size());
        today.maxFokusItems = std::max(today.maxFokusItems, innen(h.fokus()).fokusItems.size());
        today.maxErfItems = std::max(today.maxErfItems, innen(h.erf()).erfItems.size());
        if (t % kDay == 0) {
            today.notifications = h.notes.delivered.size() + h.processes.spawned.size();
            today.known = innen(h.status()).known.size();
            // What the fakes record is the test's, not the program's: drop it daily.
            h.notes.delivered.clear();
            h.notes.removed.clear();
            h.processes.spawned.clear();
            std::erase_if(h.processes.children, [](const auto& c) { return !c->alive; });
            h.processes.runs.clear();
            h.web().scripts.clear();
            h.web().loads.clear();
            h.web().reloads = 0;
            h.workspace.opened.clear();
            h.alerts.shown.clear();
            h.cards.announced.clear();
            h.system.lines.clear();
            server.resetCounts();
            malloc_trim(0);
            today.heap = heapInUse();
            days.push_back(today);
            today = DayFigures{};
        }
    }
    ASSERT_EQ(days.size(), 7u);

    // Requests only go out a few at a time, and the rest is as small as what it shows.
    for (size_t d = 0; d < days.size(); ++d) {
        SCOPED_TRACE("day " + std::to_string(d + 1));
        const DayFigures& f = days[d];
        EXPECT_LE(f.maxPending, 8u);
        EXPECT_LE(f.maxTimers, 14u);
        // Fixed lines (11), capture section (header, 3 options, "Anderes …", the card's
        // item while the question's card shows, separator), to-do section (header, goal,
        // 3 to-dos, "Stoppen", separator).
        EXPECT_LE(f.maxMenu, 11u + 7u + 7u);
        EXPECT_LE(f.maxFokusItems, 7u);
        EXPECT_LE(f.maxErfItems, 7u);
        EXPECT_LE(f.maxCards, 2u);  // one on screen, one sliding out
        EXPECT_LE(f.maxHubWartet, StatusMenue::kHubRueckstand);
        EXPECT_LE(f.maxErfGezeigt, 1u);
        EXPECT_LE(f.maxChildren, 1u);  // notify-send: one at a time
        EXPECT_GT(f.notifications, 100u);  // the week did happen
        EXPECT_LT(f.notifications, 2000u);
    }
    // Pending entries are remembered once each, however often they are polled.
    EXPECT_EQ(innen(h.status()).known.size(), week.pendingIdsServed.size());
    EXPECT_LE(days[6].known - days[1].known, 5 * 12 * 3u);
    // Flat: a later day needs no more than an earlier one with the same way of notifying
    // (days 2 to 4 through the notification server, 5 to 7 through notify-send), apart from
    // the few bytes of those ids.
    for (auto [from, to] : {std::pair{1, 3}, std::pair{4, 6}}) {
        SCOPED_TRACE("days " + std::to_string(from + 1) + " to " + std::to_string(to + 1));
        EXPECT_LE(days[to].maxMenu, days[from].maxMenu);
        EXPECT_LE(days[to].maxTimers, days[from].maxTimers);
        EXPECT_LT(static_cast<long long>(days[to].heap) - static_cast<long long>(days[from].heap),
                  64 * 1024)
            << "heap " << days[from].heap << " then " << days[to].heap;
    }
    EXPECT_GT(week.answers, 7 * 10);
    EXPECT_GT(week.hubId, 7 * 100);
    EXPECT_GT(h.cards.opened, 7 * 20);
}

}  // namespace
}  // namespace orda
