// Server replies that are well-formed HTTP but hostile in content, a server that restarted
// (its sessions gone), and floods of items: each must end soundly in what the user sees.
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

struct ContentCase {
    const char* name;
    const char* endpoint;  // "menubar", "push" or "pending"
    const char* body;
    const char* statusLine;  // menubar: expected line; else the notification's body
    const char* second;      // menubar: unread line; push/pending: title bar text or ""
};

class HostileContent : public ::testing::TestWithParam<ContentCase> {};

// One body serves all cases: the endpoint picks the poll, the reply goes in through the fake HTTP
// layer, and the result is read from the menu lines or from the delivered notifications.
TEST_P(HostileContent, EndsSoundly) {
    const auto& c = GetParam();
    Harness h;
    h.configure(R"({"url":"http://q:9/app","user":"chef","password":"pw"})");
    h.launch();
    // Sends notifications to h.notes; with false they would start notify-send processes instead,
    // and the checks on delivered would find nothing.
    innen(h.status()).nativeNotes = true;
    h.http.clear();
    const std::string endpoint = c.endpoint;
    if (endpoint == "menubar") {
        h.status().checkStatus();
        ASSERT_TRUE(h.http.answer("/api/hub/menubar", 200, c.body));
        EXPECT_EQ(innen(h.status()).statusLine->title(), c.statusLine);
        EXPECT_EQ(innen(h.status()).unreadLine->title(), c.second);
        // The title bar text is built from the same reply, so line breaks and tabs must be gone
        // there as well as in the menu line.
        EXPECT_EQ(innen(h.status()).statusKurz.find_first_of("\t\n\r"), std::string::npos);
        return;
    }
    if (endpoint == "push") h.status().checkHub();
    else h.status().checkPending();
    ASSERT_TRUE(h.http.answer("/api/" + std::string(endpoint == "push" ? "hub/push" : "admin/pending"),
                              200, c.body));
    // Exactly one, even where the reply holds two items: in pending_id_beyond_64_bits the entry
    // whose id does not fit is passed over and only id 4 is announced.
    ASSERT_EQ(h.notes.delivered.size(), 1u);
    EXPECT_EQ(h.notes.delivered[0].body, c.statusLine);
    // For push and pending, second is the expected notification id, such as hub-3; an empty string
    // skips the check.
    if (*c.second) {
        EXPECT_EQ(h.notes.delivered[0].id, c.second);
    }
}

// Numbers out of range count as missing: 2^63 - 1 is still shown as unread, 2^64 - 1 is not. A hub
// item with an unusable id is announced as hub-0. Each control character or line separator becomes
// one blank, so the \r, U+0085 and U+2028 in "since" leave three. The case names become part of
// the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileContent,
    ::testing::Values(
        ContentCase{"unread_1e300", "menubar", R"({"status":"pause","unread":1e300})", "Pause",
                    "Mitteilungen"},
        ContentCase{"unread_negative", "menubar", R"({"unread":-4})",
                    "Zeiterfassung meldet gerade nichts", "Mitteilungen"},
        ContentCase{"unread_beyond_64_bits", "menubar", R"({"unread":18446744073709551615})",
                    "Zeiterfassung meldet gerade nichts", "Mitteilungen"},
        ContentCase{"unread_largest", "menubar", R"({"unread":9223372036854775807})",
                    "Zeiterfassung meldet gerade nichts", "Mitteilungen · 9223372036854775807 neu"},
        ContentCase{"tab_and_newline_in_texts", "menubar",
                    "{\"status\":\"ur\\tlaub\",\"project\":\"A\\nB\",\"since\":\"8\\r\\u0085\\u2028h\"}",
                    "ur laub: A B · seit 8   h", "Mitteilungen"},
        ContentCase{"control_in_hub_text", "push",
                    "{\"items\":[{\"id\":3,\"text\":\"Zeile\\neins\\tzwei\\u001b[31m\"}]}",
                    "Zeile eins zwei [31m", "hub-3"},
        ContentCase{"hub_id_out_of_range", "push",
                    R"({"items":[{"id":1e300,"text":"x"}]})", "x", "hub-0"},
        ContentCase{"minutes_1e300", "pending",
                    R"({"items":[{"id":1,"emp":"Jo","minutes":1e300,"day":"1."}]})",
                    "Jo hat 0:00 h für 1. nachgetragen. Bitte bestätigen.", "nachtrag-1"},
        ContentCase{"minutes_negative", "pending",
                    R"({"items":[{"id":1,"emp":"Jo","minutes":-90,"day":"1."}]})",
                    "Jo hat 0:00 h für 1. nachgetragen. Bitte bestätigen.", "nachtrag-1"},
        ContentCase{"control_in_pending_name", "pending",
                    "{\"items\":[{\"id\":2,\"emp\":\"Jo\\tX\",\"minutes\":61,\"day\":\"1.\\n\"}]}",
                    "Jo X hat 1:01 h für 1.  nachgetragen. Bitte bestätigen.", "nachtrag-2"},
        ContentCase{"pending_id_beyond_64_bits", "pending",
                    R"({"items":[{"id":18446744073709551615,"minutes":5},{"id":4,"minutes":5}]})",
                    "? hat 0:05 h für  nachgetragen. Bitte bestätigen.", "nachtrag-4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileBodies, DeepNestingIsNoObjectAndCostsNoParse) {
    // More than a million levels: a parser or destructor that recursed once per level could
    // exhaust the stack.
    const std::string deep = "{\"a\":" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}";
    EXPECT_FALSE(HubClient::decodeObject(deep));
    // Brackets inside texts do not count; 64 levels are still read.
    std::string nested = std::string(63, '[') + std::string(63, ']');
    // The object is one level and the 63 arrays make it 64. The text also holds an escaped quote,
    // so a bracket count that took it for the end of the string would go wrong.
    EXPECT_TRUE(HubClient::decodeObject(R"({"t":"[[[[[[[[\"[[[[","n":)" + nested + "}"));
}

// The 401 rule on each poll: a server that restarted no longer knows the session.
struct PollKind {
    const char* name;
    void (StatusMenue::*poll)();
    const char* path;
};

const PollKind kPolls[] = {{"status", &StatusMenue::checkStatus, "/api/hub/menubar"},
                           {"hub_items", &StatusMenue::checkHub, "/api/hub/push"},
                           {"pending", &StatusMenue::checkPending, "/api/admin/pending"}};

// Runs each test once per entry of kPolls, since the three polls share one session and one lock
// and must treat a 401 alike.
class Rejected : public ::testing::TestWithParam<PollKind> {
protected:
    void SetUp() override {
        h.configure(R"({"url":"http://q:9/app","user":"chef","password":"pw"})");
        h.launch();
        h.http.clear();
    }
    // The outer parentheses are needed because a call binds tighter than .* does.
    void poll() { (h.status().*GetParam().poll)(); }
    // Counts the pending requests whose URL contains path; each comparison adds 0 or 1.
    size_t sentTo(const char* path) {
        size_t n = 0;
        for (const auto& p : h.http.pending()) n += p.request.url.find(path) != std::string::npos;
        return n;
    }
    Harness h;
};

// With a session in use, a 401 says nothing about the password. So only the session goes, no lock
// is set, and the next request carries the Basic header without a cookie.
TEST_P(Rejected, WithASessionDropsItAndTheNextPollUsesThePassword) {
    innen(h.hub()).sitzung = "alt";
    poll();
    ASSERT_TRUE(h.http.answer(GetParam().path, 401, R"({"error":"Nicht angemeldet."})"));
    EXPECT_FALSE(innen(h.hub()).sitzung);
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
    h.http.clear();
    h.status().checkStatus();
    auto* next = h.http.find("/api/hub/menubar");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->header("Authorization"), "Basic Y2hlZjpwdw==");
    EXPECT_FALSE(next->header("Cookie"));
}

// Without a session it was the password that was refused. The lock stores the key of the refused
// credentials and holds for all three polls and the timers, so a wrong password is not sent again
// and again.
TEST_P(Rejected, WithoutASessionLocksUntilTheFileChanges) {
    poll();
    ASSERT_TRUE(h.http.answer(GetParam().path, 401, "{}"));
    EXPECT_EQ(innen(h.hub()).fokusGesperrtFuer, h.hub().zugangsSchluessel());
    h.http.clear();
    const size_t before = h.http.sent();
    for (const auto& other : kPolls) (h.status().*other.poll)();
    h.scheduler.advance(120);  // every timer fires: nothing goes out
    EXPECT_EQ(h.http.sent(), before);

    h.home.writeConfig(R"({"url":"http://q:9/app","user":"chef","password":"neu"})");
    // The poll itself has to notice the changed file: nothing else runs between writing it and
    // this call.
    poll();
    EXPECT_EQ(sentTo(GetParam().path), 1u);
    EXPECT_EQ(innen(h.hub()).cfg->password, "neu");
}

INSTANTIATE_TEST_SUITE_P(Polls, Rejected, ::testing::ValuesIn(kPolls),
                         [](const auto& info) { return std::string(info.param.name); });

// Both requests left with session "alt". The first 401 drops it, so the second arrives when no
// session is set; judged by the present state alone, it would look like a refused password. What
// counts is what the request was sent with.
TEST(RejectedSession, TwoPollsInFlightDoNotLockTheUntriedPassword) {
    Harness h;
    h.configure(R"({"url":"http://q:9/app","user":"chef","password":"pw"})");
    h.launch();
    h.http.clear();
    innen(h.hub()).sitzung = "alt";
    h.status().checkStatus();
    h.status().checkHub();
    h.http.answer("/api/hub/menubar", 401, "{}");
    h.http.answer("/api/hub/push", 401, "{}");
    EXPECT_FALSE(innen(h.hub()).sitzung);
    EXPECT_FALSE(innen(h.hub()).fokusGesperrtFuer);
    // A 401 to an older session leaves a newer one alone.
    innen(h.hub()).sitzung = "alt";
    h.status().checkStatus();
    // Replaced while the request is under way, so the 401 below belongs to "alt" and not to the
    // session now held.
    innen(h.hub()).sitzung = "neu";
    h.http.answer("/api/hub/menubar", 401, "{}");
    EXPECT_EQ(innen(h.hub()).sitzung, "neu");
}

// Floods: a few announcements per poll, the rest on later polls, within bounds.
class Flood : public ::testing::Test {
protected:
    void SetUp() override {
        h.configure(R"({"url":"http://q:9/app","user":"chef","password":"pw"})");
        h.launch();
        innen(h.status()).nativeNotes = true;
        h.http.clear();
    }
    // Builds a reply with ids from to from + count - 1. Each item has both text and minutes, so
    // the same body serves the hub and the pending poll.
    static std::string items(int from, int count) {
        Json list = Json::array();
        for (int i = from; i < from + count; ++i)
            list.push_back({{"id", i}, {"text", "t" + std::to_string(i)}, {"minutes", i}});
        return Json{{"items", list}}.dump();
    }
    Harness h;
};

TEST_F(Flood, HubItemsFollowOnLaterPollsWithinTheBacklog) {
    constexpr size_t per = StatusMenue::kMeldungenJeAbfrage;
    h.status().checkHub();
    h.http.answer("/api/hub/push", 200, items(1, 25));
    EXPECT_EQ(h.notes.delivered.size(), per);
    EXPECT_EQ(h.notes.delivered[0].id, "hub-1");
    // The replies are empty now, so what still appears comes from the backlog. Four polls must
    // bring all 25, which needs a per of at least 7.
    for (int poll = 0; poll < 3; ++poll) {
        h.status().checkHub();
        h.http.answer("/api/hub/push", 200, R"({"items":[]})");
    }
    ASSERT_EQ(h.notes.delivered.size(), 25u);
    EXPECT_EQ(h.notes.delivered.back().id, "hub-25");

    h.notes.delivered.clear();
    h.status().checkHub();
    h.http.answer("/api/hub/push", 200, items(1, 10000));
    for (int poll = 0; poll < 20; ++poll) {
        h.status().checkHub();
        h.http.answer("/api/hub/push", 200, R"({"items":[]})");
    }
    // The cap covers the whole batch, including what the first poll announced at once; the rest of
    // the 10000 is dropped. The 21 polls must be enough to empty a full backlog.
    EXPECT_EQ(h.notes.delivered.size(), StatusMenue::kHubRueckstand);
}

// The same 25 entries come back with each poll, unlike the hub items, so entries already announced
// must be remembered. The badge counts the whole list from the first poll on, not just what has
// been announced.
TEST_F(Flood, PendingEntriesFollowOnLaterPollsEachOnce) {
    const std::string body = items(1, 25);
    for (int poll = 0; poll < 4; ++poll) {
        h.status().checkPending();
        h.http.answer("/api/admin/pending", 200, body);
        EXPECT_EQ(h.workspace.badge, 25);
    }
    ASSERT_EQ(h.notes.delivered.size(), 25u);
    std::set<std::string> ids;
    for (const auto& n : h.notes.delivered) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 25u);
}

TEST_F(Flood, NotifySendRunsOneAtATimeWithAShortQueue) {
    innen(h.status()).nativeNotes = false;
    // The body starts with a dash on purpose: the "--" argument keeps notify-send from reading it
    // as an option.
    h.status().notify("Orda Viza", "-5 Minuten gebucht", "a");
    for (int i = 0; i < 50; ++i) h.status().notify("Quellhof", "n" + std::to_string(i), "b");
    ASSERT_EQ(h.processes.spawned.size(), 1u);
    EXPECT_EQ(h.processes.spawned[0].args,
              (std::vector<std::string>{"--", "Orda Viza", "-5 Minuten gebucht"}));

    h.scheduler.advance(1);
    EXPECT_EQ(h.processes.spawned.size(), 1u);  // still running
    // The end of a child is noticed by a periodic check, so the next one starts only after kCheck
    // has passed.
    h.processes.children[0]->alive = false;
    h.scheduler.advance(NotifySend::kCheck);
    ASSERT_EQ(h.processes.spawned.size(), 2u);
    // The oldest waiting notice runs next, so a full queue turns away new ones rather than
    // dropping those already in it.
    EXPECT_EQ(h.processes.spawned[1].args.back(), "n0");

    // One that hangs (D-Bus activation that never ends) is stopped and the queue moves on.
    h.scheduler.advance(NotifySend::kLongest + 1);
    EXPECT_EQ(h.processes.children[1]->terminations, 1);
    EXPECT_EQ(h.processes.spawned.size(), 3u);
    // None of these children ends by itself, so each has to be stopped before the next starts. The
    // final count is the first process plus one full queue.
    for (int i = 0; i < 10; ++i) h.scheduler.advance(NotifySend::kLongest + 1);
    EXPECT_EQ(h.processes.spawned.size(), 1u + NotifySend::kQueue);
}

}  // namespace
}  // namespace orda
