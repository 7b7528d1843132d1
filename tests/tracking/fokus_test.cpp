/*
 * Checks the day's to-do list in the menu: how a reply becomes menu lines and a title, when it is
 * asked for, and how a click starts or stops work. A test loads one reply with laden and compares
 * the section, each line written out by beschreiben. A failed load keeps the old list, except that
 * 400, 403 and 404 remove it. Replies that come in while the menu is open are parked, and the
 * latest one is applied on closing. After a start or stop is answered, successfully or not, the
 * list is loaded again.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

const char* kConfig = R"({"url":"http://h/app","user":"u","password":"p"})";

// One to-do line as the menu model holds it: columns, then flags.
std::string beschreiben(const MenuItem& item) {
    if (item.kind() == MenuItem::Kind::Separator) return "---";
    std::string out = item.kind() == MenuItem::Kind::SectionHeader ? "# " : "";
    out += item.title();
    if (!item.right().empty()) out += " | " + item.right();
    if (item.grey()) out += " (grau)";
    // A header gets no "(aus)", as its "# " already sets it apart. The order of the marks is
    // fixed: a finished to-do reads "A | 0:00 · ✓ erledigt (grau) (aus)".
    if (!item.enabled() && item.kind() != MenuItem::Kind::SectionHeader) out += " (aus)";
    if (item.checked()) out += " [x]";
    return out;
}

class Fokus : public ::testing::Test {
protected:
    void SetUp() override {
        h.configure(kConfig);
        h.status().setupStatusItem();
        h.http.clear();
    }
    std::vector<std::string> abschnitt() const {
        std::vector<std::string> out;
        for (const auto& item : innen(h.fokus()).fokusItems) out.push_back(beschreiben(*item));
        return out;
    }
    // Loads the list and answers it with `status` and `body`.
    void laden(int status, const std::string& body) {
        h.fokus().fokusLaden();
        ASSERT_TRUE(h.http.answer("/fokus/tag", status, body));
    }
    void laden(const Json& reply) { laden(200, reply.dump()); }
    MenuItemPtr zeileMit(const std::string& title) const {
        for (const auto& item : innen(h.fokus()).fokusItems)
            if (item->title() == title) return item;
        return nullptr;
    }
    const std::string& titel() const { return h.application.statusItem->title; }
    // Seconds on the harness's clock, which advance moves. Start times in replies must be taken
    // from here; the real clock would give other durations.
    long long jetzt() const {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   h.scheduler.now().time_since_epoch())
            .count();
    }
    Harness h;
};

struct SectionCase {
    const char* name;
    const char* reply;  // the "tag" reply
    std::vector<std::string> lines;
};

class FokusSection : public Fokus, public ::testing::WithParamInterface<SectionCase> {};

// Entries are dropped one by one when their id is not an integer within 64 bits; the header and
// separator stay. A huge id must not be clamped, or it would name another to-do. A to-do counts as
// done for true and 1, but not for 0 or the text "ja". A running entry without an id gives neither
// check mark nor "Stoppen".
TEST_P(FokusSection, Lines) {
    laden(Json::parse(GetParam().reply));
    EXPECT_EQ(abschnitt(), GetParam().lines);
}

// k32 has the greatest length shown whole. One more letter gives 31 letters and an ellipsis, 32
// characters again.
const std::string k32(32, 'n'), k33(33, 'n');

// Times are cut down to whole minutes: 59 seconds read 0:00, and 40000 seconds are 666 minutes, so
// 11:06. The goal's share is the total over the target: 5400 s of 360 min is 5400 / 21600 = 25 %,
// and 40000 s of 60 min stops at 100 %. A target of 0 minutes leaves out both target and share.
// With no minutes, total or text the goal has no line. Goal text of 35 characters becomes 33 plus
// the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Cases, FokusSection,
    ::testing::Values(
        SectionCase{"goal_with_minutes",
                    R"({"todos":[],"summe_sek":5400,"ziel":{"minuten":360,"text":"Angebote"}})",
                    {"# Heute", "Ziel: Angebote | 1:30 / 6:00 (25 %) (aus)",
                     "Nichts für heute geplant (aus)", "---"}},
        SectionCase{"goal_without_minutes",
                    R"({"todos":[],"summe_sek":5400,"ziel":{"minuten":0,"text":"Angebote"}})",
                    {"# Heute", "Ziel: Angebote | 1:30 (aus)", "Nichts für heute geplant (aus)",
                     "---"}},
        SectionCase{"goal_exceeded_is_capped",
                    R"({"todos":[],"summe_sek":40000,"ziel":{"minuten":60}})",
                    {"# Heute", "Ziel | 11:06 / 1:00 (100 %) (aus)",
                     "Nichts für heute geplant (aus)", "---"}},
        SectionCase{"goal_without_total_or_minutes_or_text",
                    R"({"todos":[],"ziel":{"minuten":0,"text":""}})",
                    {"# Heute", "Nichts für heute geplant (aus)", "---"}},
        SectionCase{"goal_text_of_35_is_cut",
                    R"({"todos":[],"ziel":{"text":"12345678901234567890123456789012345"}})",
                    {"# Heute", "Ziel: 123456789012345678901234567890123… | 0:00 (aus)",
                     "Nichts für heute geplant (aus)", "---"}},
        SectionCase{"names_32_whole_33_cut",
                    R"({"todos":[{"task_id":1,"titel":"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
                                 {"task_id":2,"titel":"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}]})",
                    {"# Heute", k32 + " | 0:00", std::string(31, 'n') + "… | 0:00", "---"}},
        SectionCase{"characters_not_bytes",
                    // 32 user-perceived characters, each "e" with a combining accent.
                    R"({"todos":[{"task_id":1,"titel":")"
                    "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                    "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                    "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                    "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                    R"("}]})",
                    {"# Heute",
                     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 | 0:00",
                     "---"}},
        SectionCase{"project_recorded_and_planned",
                    R"({"todos":[{"task_id":101,"titel":"Angebot schreiben","projekt":"Kunde A",
                                  "erfasst_sek":1800,"geplant_min":120},
                                 {"task_id":102,"projekt":"","erfasst_sek":59,"geplant_min":0}]})",
                    {"# Heute", "Angebot schreiben · Kunde A | 0:30 / 2:00", "To-do | 0:00", "---"}},
        SectionCase{"done_is_grey_and_disabled",
                    R"({"todos":[{"task_id":1,"titel":"A","erledigt":true},
                                 {"task_id":2,"titel":"B","erledigt":1},
                                 {"task_id":3,"titel":"C","erledigt":0},
                                 {"task_id":4,"titel":"D","erledigt":"ja"}]})",
                    {"# Heute", "A | 0:00 · ✓ erledigt (grau) (aus)",
                     "B | 0:00 · ✓ erledigt (grau) (aus)", "C | 0:00",
                     "D | 0:00", "---"}},
        SectionCase{"running_has_check_mark_and_stop",
                    R"({"todos":[{"task_id":1,"titel":"A"},{"task_id":2,"titel":"B"}],
                        "laeuft":{"task_id":2,"titel":"B"}})",
                    {"# Heute", "A | 0:00", "B | 0:00 [x]", "Stoppen", "---"}},
        SectionCase{"running_without_id_has_no_stop",
                    R"({"todos":[{"task_id":1,"titel":"A"}],"laeuft":{"titel":"A"}})",
                    {"# Heute", "A | 0:00", "---"}},
        SectionCase{"ids_beyond_64_bits_are_skipped_not_clamped",
                    R"({"todos":[{"task_id":18446744073709551615,"titel":"X"}],
                        "laeuft":{"task_id":18446744073709551615,"titel":"X"}})",
                    {"# Heute", "---"}},
        SectionCase{"entries_without_integer_id_are_skipped",
                    R"({"todos":[{"titel":"ohne"},{"task_id":"7","titel":"Text"},
                                 {"task_id":7.5,"titel":"Bruch"}]})",
                    {"# Heute", "---"}},
        SectionCase{"times_of_other_types_count_as_zero",
                    R"({"todos":[{"task_id":1,"titel":"A","erfasst_sek":"1800",
                                  "geplant_min":30.5}],"summe_sek":"x","ziel":{"minuten":"60"}})",
                    {"# Heute", "A | 0:00", "---"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fokus, SectionSitsAfterTheSeparatorBelowTheStatusLine) {
    laden(Json{{"todos", Json::array({{{"task_id", 1}, {"titel", "A"}}})}});
    const auto& items = innen(h.status()).statusMenu->items();
    ASSERT_GT(items.size(), 5u);
    EXPECT_EQ(items[0], innen(h.status()).statusLine);
    EXPECT_EQ(items[1]->kind(), MenuItem::Kind::Separator);
    EXPECT_EQ(items[2]->title(), "Heute");
    EXPECT_EQ(items[3]->title(), "A");
    EXPECT_EQ(items[4]->kind(), MenuItem::Kind::Separator);
    EXPECT_EQ(items[5]->title(), "Quellhof öffnen");

    // A new reply replaces the section whole.
    const int before = innen(h.status()).statusMenu->count();
    laden(Json{{"todos", Json::array({{{"task_id", 1}, {"titel", "A"}},
                                      {{"task_id", 2}, {"titel", "B"}}})}});
    // One more to-do means one more item; a header or separator left over from the old section
    // would raise the count further.
    EXPECT_EQ(innen(h.status()).statusMenu->count(), before + 1);
    EXPECT_EQ(innen(h.status()).statusMenu->at(4)->title(), "B");

    // Without the status line in the menu the section starts at position 1.
    innen(h.status()).statusMenu->remove(innen(h.status()).statusLine);
    laden(Json{{"todos", Json::array()}});
    // With the status line gone, the separator moves up to position 0 and the section still
    // follows it.
    EXPECT_EQ(innen(h.status()).statusMenu->at(1)->title(), "Heute");
}

TEST_F(Fokus, TooltipsTagsAndActions) {
    laden(Json::parse(R"({"todos":[{"task_id":1,"titel":"A"},{"task_id":2,"titel":"B"},
                                  {"task_id":3,"titel":"C","erledigt":true}],
                         "laeuft":{"task_id":2,"titel":"B"}})"));
    auto a = zeileMit("A"), b = zeileMit("B"), c = zeileMit("C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->tooltip(), "Klicken zum Starten");
    EXPECT_EQ(b->tooltip(), "Läuft – klicken zum Stoppen");
    EXPECT_EQ(c->tooltip(), "Erledigt");
    EXPECT_EQ(a->tag(), 1);
    EXPECT_EQ(c->tag(), 3);
    EXPECT_TRUE(a->action());
    // A finished to-do has no action, so it cannot be started again from the menu.
    EXPECT_FALSE(c->action());
}

TEST_F(Fokus, RequestsTodaysDateOnceAtATime) {
    // The expected day comes from the harness's clock in local time. The system clock or UTC could
    // name another day, for instance shortly after midnight.
    const std::time_t t = static_cast<std::time_t>(jetzt());
    std::tm local{};
    localtime_r(&t, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);

    h.fokus().fokusLaden();
    h.fokus().fokusLaden();
    ASSERT_EQ(h.http.pending().size(), 1u);
    const auto& request = h.http.pending()[0].request;
    EXPECT_EQ(request.url, std::string("http://h/api/hub/x/fokus/tag?d=") + day);
    EXPECT_EQ(request.method, "GET");
    h.http.answer("/fokus/tag", 500, "");
    h.fokus().fokusLaden();
    EXPECT_EQ(h.http.pending().size(), 1u);
}

TEST_F(Fokus, StatusesThatClearAndStatusesThatKeep) {
    const Json reply = Json::parse(R"({"todos":[{"task_id":1,"titel":"A"}],
                                       "laeuft":{"task_id":1,"titel":"A","seit_ts":0}})");
    struct Case {
        int status;
        std::string body;
        bool clears;
    };
    // Only 400, 403 and 404 clear the list here. A lost connection (0), 401, 402, 500, and a 200
    // without a usable list leave the lines, the running entry and the load time as they were.
    const Case cases[] = {
        {400, "", true},  {403, "{}", true},   {404, "", true},
        {401, "", false}, {500, "{}", false}, {0, "", false},
        {402, "", false}, {200, R"({"todos":{}})", false}, {200, "kein json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Emptied each round so that nothing left in it by an earlier status can stop the next
        // load.
        innen(h.hub()).fokusGesperrtFuer.reset();
        // Each case starts from a full list, since the one before may have cleared it.
        laden(reply);
        const TimePoint geladen = innen(h.fokus()).fokusGeladen;
        // One second between the loads makes a changed load time visible.
        h.scheduler.advance(1);
        laden(c.status, c.body);
        if (c.clears) {
            EXPECT_TRUE(innen(h.fokus()).fokusItems.empty());
            EXPECT_FALSE(innen(h.fokus()).fokusLaeuft);
            EXPECT_EQ(titel(), "");
            // A clearing status counts as a load with a new time; the others must not pass for
            // fresh data.
            EXPECT_GT(innen(h.fokus()).fokusGeladen, geladen);
        } else {
            EXPECT_EQ(abschnitt().size(), 4u);
            EXPECT_TRUE(innen(h.fokus()).fokusLaeuft);
            EXPECT_EQ(innen(h.fokus()).fokusGeladen, geladen);
        }
    }
}

TEST_F(Fokus, ListOfNonObjectsRemovesTheSection) {
    laden(Json::parse(R"({"todos":[{"task_id":1,"titel":"A"}],"laeuft":{"titel":"A"}})"));
    // One entry that is not an object spoils the whole list, and the valid "A" beside it goes too.
    // An object without a valid id is merely skipped.
    laden(Json::parse(R"({"todos":[{"task_id":1,"titel":"A"}, 5]})"));
    EXPECT_TRUE(innen(h.fokus()).fokusItems.empty());
    EXPECT_FALSE(innen(h.fokus()).fokusLaeuft);
}

TEST_F(Fokus, RunningToDoInTheTitle) {
    const long long start = jetzt() - 25 * 60;
    Json reply = Json::parse(R"({"todos":[{"task_id":1,"titel":"Angebot schreiben"}]})");
    reply["laeuft"] = {{"task_id", 1}, {"titel", "Angebot schreiben"}, {"seit_ts", start}};
    laden(reply);
    EXPECT_EQ(titel(), " ▶ Angebot schreiben 0:25");
    h.scheduler.advance(35 * 60);
    // 25 + 35 minutes are 1:00, and no reply came in between: the title counts on by itself.
    EXPECT_EQ(titel(), " ▶ Angebot schreiben 1:00");

    // No start in a later reply: the previous start stays, the time does not jump back.
    reply["laeuft"].erase("seit_ts");
    laden(reply);
    EXPECT_EQ(titel(), " ▶ Angebot schreiben 1:00");

    // "seit" in milliseconds when "seit_ts" is missing.
    reply["laeuft"]["seit"] = (jetzt() - 5 * 60) * 1000;
    laden(reply);
    // The new start wins over the remembered one, so the time drops from 1:00 to 0:05. Read as
    // seconds, the value would lie far in the future.
    EXPECT_EQ(titel(), " ▶ Angebot schreiben 0:05");

    // Unreadable times on the first running reply: name only.
    innen(h.fokus()).fokusLaeuft.reset();
    // The remembered entry is emptied first, above; otherwise its start would stand in for the
    // unreadable one.
    reply["laeuft"]["seit"] = "gestern";
    laden(reply);
    EXPECT_EQ(titel(), " ▶ Angebot schreiben");

    // A running entry without a text title is no running entry.
    reply["laeuft"] = {{"task_id", 1}};
    laden(reply);
    EXPECT_FALSE(innen(h.fokus()).fokusLaeuft);
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Heute", "Angebot schreiben | 0:00", "---"}));
}

TEST_F(Fokus, RepliesWaitWhileTheMenuIsOpen) {
    laden(Json::parse(R"({"todos":[{"task_id":1,"titel":"A"}]})"));
    h.scheduler.advance(11);
    h.application.statusItem->willOpen();  // more than 10 s after the load: a new one
    ASSERT_TRUE(h.http.answer("/fokus/tag", 200, R"({"todos":[{"task_id":2,"titel":"B"}]})"));
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Heute", "A | 0:00", "---"}));
    // A second reply while the menu is open takes the place of the parked one: B is never seen,
    // and C appears on closing.
    laden(Json::parse(R"({"todos":[{"task_id":3,"titel":"C"}],"laeuft":{"titel":"C"}})"));
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Heute", "A | 0:00", "---"}));
    // The title waits here as well, unlike the capture title, which changes at once.
    EXPECT_EQ(titel(), "");

    h.application.statusItem->didClose();
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Heute", "C | 0:00", "---"}));
    EXPECT_EQ(titel(), " ▶ C");

    // Parked "none" (a 404) removes the section when the menu closes.
    h.application.statusItem->willOpen();
    laden(404, "");
    EXPECT_FALSE(innen(h.fokus()).fokusItems.empty());
    h.application.statusItem->didClose();
    EXPECT_TRUE(innen(h.fokus()).fokusItems.empty());

    // Opening again within 10 s of a load asks for nothing.
    h.application.statusItem->willOpen();
    h.application.statusItem->didClose();
    // The 404 just answered counts as a load, and the clock has not moved since.
    EXPECT_FALSE(h.http.find("/fokus/tag"));
}

TEST_F(Fokus, StartAndStop) {
    laden(Json::parse(R"({"todos":[{"task_id":101,"titel":"A"},{"task_id":102,"titel":"B"}],
                         "laeuft":{"task_id":101,"titel":"A"}})"));
    zeileMit("B")->activate();
    const auto* start = h.http.find("/fokus/start");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->method, "POST");
    EXPECT_EQ(Json::parse(start->body.value_or("")), Json({{"task_id", 102}}));
    // Nothing changes before the answer.
    EXPECT_TRUE(zeileMit("A")->checked());
    h.http.answer("/fokus/start", 200, R"({"ok":true})");
    EXPECT_TRUE(h.alerts.shown.empty());
    // Then the list and the status are loaded again.
    EXPECT_TRUE(h.http.find("/fokus/tag"));
    EXPECT_TRUE(h.http.find("/api/hub/menubar"));
    h.http.clear();

    // Clicking the running to-do does the same as "Stoppen". The two items are looked up before
    // the loop begins, and clear drops the reload each time, so the list still shows A running in
    // the second round.
    for (auto stopper : {zeileMit("A"), zeileMit("Stoppen")}) {
        stopper->activate();
        const auto* stop = h.http.find("/fokus/stop");
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->body, std::optional<std::string>("{}"));
        EXPECT_FALSE(h.http.find("/fokus/start"));
        h.http.answer("/fokus/stop", 200, "{}");
        h.http.clear();
    }
}

TEST_F(Fokus, OneStartOrStopAtATime) {
    laden(Json::parse(R"({"todos":[{"task_id":101,"titel":"A"},{"task_id":102,"titel":"B"}],
                         "laeuft":{"task_id":101,"titel":"A"}})"));
    h.http.clear();
    // 50 clicks and a stop share one slot: a stop is dropped too while a start is on its way.
    for (int i = 0; i < 50; ++i) zeileMit("B")->activate();
    zeileMit("Stoppen")->activate();
    EXPECT_EQ(h.http.pending().size(), 1u);  // the clicks while it is on its way are dropped
    ASSERT_TRUE(h.http.answer("/fokus/start", 500, ""));
    EXPECT_EQ(h.alerts.shown.size(), 1u);  // one failure, one alert
    h.http.clear();
    zeileMit("Stoppen")->activate();  // answered: the next click goes out
    EXPECT_TRUE(h.http.find("/fokus/stop"));
}

TEST_F(Fokus, FailureAlerts) {
    struct Case {
        int status;
        const char* body;
        const char* aktion;
        const char* informative;
    };
    // The alert quotes the server's "error" if it is non-empty text. Otherwise it names the
    // status, and 0 reads as no connection: {"error":7} with 400 gives "antwortet mit 400."
    const Case cases[] = {
        {409, R"({"error":"Dieses To-do ist schon erledigt."})", "Starten",
         "Dieses To-do ist schon erledigt."},
        {0, "", "Starten", "Der Server antwortet mit keiner Verbindung."},
        {500, "<html>", "Stoppen", "Der Server antwortet mit 500."},
        {409, R"({"error":""})", "Stoppen", "Der Server antwortet mit 409."},
        {400, R"({"error":7})", "Starten", "Der Server antwortet mit 400."},
    };
    laden(Json::parse(R"({"todos":[{"task_id":1,"titel":"A"}]})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.informative);
        h.alerts.shown.clear();
        // Nothing runs in this list, so there is no "Stoppen" line to click and the stop is called
        // directly.
        if (std::string(c.aktion) == "Starten")
            zeileMit("A")->activate();
        else
            h.fokus().fokusStop();
        // The short path fits start and stop alike. It would also match a pending list request, so
        // the reload at the end of each round must be answered; its 500 keeps "A" in the menu for
        // the next round.
        ASSERT_TRUE(h.http.answer("/fokus/", c.status, c.body));
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_EQ(h.alerts.shown[0].message, std::string(c.aktion) + " hat nicht geklappt");
        EXPECT_EQ(h.alerts.shown[0].informative, c.informative);
        // The list is reloaded anyway, so the menu shows the server's real state.
        EXPECT_TRUE(h.http.answer("/fokus/tag", 500, ""));
    }
}

TEST_F(Fokus, WithoutAccessNothingIsSentAndTheAlertSaysSo) {
    h.configure(R"({"url":"http://h/app","user":"","password":""})");
    h.fokus().fokusLaden();
    // A refused load must not leave the flag up, or no later load would be sent.
    EXPECT_FALSE(innen(h.fokus()).fokusLaedt);
    h.fokus().fokusStop();
    EXPECT_EQ(h.http.sent(), 0u);
    // The load fails in silence and only the stop alerts, in the same words as for status 0.
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].informative, "Der Server antwortet mit keiner Verbindung.");
}

}  // namespace
}  // namespace orda
