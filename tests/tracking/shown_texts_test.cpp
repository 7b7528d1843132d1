// Server texts on their way to a menu line, the tray title, a card, a notification or an
// alert: each arrives cleaned, so a tab cannot split a two-column line and a line feed
// or an escape cannot add a line or a colour; and a huge one arrives cut, so a reply of
// megabytes never reaches a label, a menu or a notification whole.
#include <functional>

#include "cards/karte.h"
#include "cards/karten_bau.h"
#include "platform/server_text.h"
#include "platform/text.h"
#include "tracking/erf_fixture.h"

namespace orda {
namespace {

// The literal is split before D because D is a hex digit and would otherwise be read as part of
// the \x85 escape. The two bytes c2 85 are one control character in UTF-8, so with tab, line feed
// and escape there are four to clean. Each becomes one space, while the printable rest of the
// escape sequence, "[1m", stays.
const std::string kRoh = "A\tB\nC\x1b[1m\xc2\x85" "D";
const std::string kSauber = "A B C [1m D";

// One row of the table: a name, a function that drives the program with the raw text, and the
// length to expect. A row that leaves out the last value gets the bound for a single line,
// ServerText::kZeile.
struct Weg {
    const char* name;
    // Hands `roh` to the program and returns what it shows of it.
    std::function<std::string(test::Harness&, const std::string& roh)> zeigen;
    // Characters shown of a long text, "…" included: the path's own cut, else a bound.
    size_t hoechstens = ServerText::kZeile;
};

Json todoTag(const Json& todo, const Json& extra = Json::object()) {
    Json reply = {{"todos", Json::array({todo})}};
    reply.update(extra);
    return reply;
}

// Loads the day, answers the request and reads back one menu row. With too few rows it returns a
// text in brackets, so the comparison in the test fails instead of an index running past the end.
std::string fokus(test::Harness& h, const Json& reply, size_t zeile, bool rechts = false) {
    h.fokus().fokusLaden();
    EXPECT_TRUE(h.http.answer("/fokus/tag", 200, reply.dump()));
    if (innen(h.fokus()).fokusItems.size() <= zeile) return "(keine Zeile)";
    const auto& item = innen(h.fokus()).fokusItems[zeile];
    return rechts ? item->right() : item->title();
}

std::string erfMenue(test::Harness& h, const Json& frage, size_t zeile) {
    h.erf().erfLaden();
    EXPECT_TRUE(h.http.answer("erfassung/zustand", 200, Json{{"frage", frage}}.dump()));
    if (innen(h.erf()).erfItems.size() <= zeile) return "(keine Zeile)";
    return innen(h.erf()).erfItems[zeile]->title();
}

std::string karte(test::Harness& h) {
    return h.karte().inhalt() ? h.karte().inhalt()->titel : "(keine Karte)";
}

// Where the program puts a label of its own around the server text, the row strips it, so that
// both tests compare and count the server's part alone.
const std::vector<Weg> kWege = {
    {"todo_title_in_menu",
     [](auto& h, auto& roh) { return fokus(h, todoTag({{"task_id", 1}, {"titel", roh}}), 1); },
     32},
    {"todo_project_in_menu",
     [](auto& h, auto& roh) {
         // The length is in bytes, as substr needs: "T · " is four characters but five bytes,
         // since the middle dot takes two in UTF-8.
         return fokus(h, todoTag({{"task_id", 1}, {"titel", "T"}, {"projekt", roh}}), 1)
             .substr(std::string("T · ").size());
     }},
    {"goal_text_in_menu",
     [](auto& h, auto& roh) {
         return fokus(h, {{"todos", Json::array()}, {"ziel", {{"minuten", 0}, {"text", roh}}}}, 1)
             .substr(std::string("Ziel: ").size());
     },
     34},
    {"running_todo_in_tray_title",
     [](auto& h, auto& roh) {
         fokus(h, todoTag({{"task_id", 1}, {"titel", "T"}}, {{"laeuft", {{"titel", roh}}}}), 0);
         return h.application.statusItem->title.substr(std::string(" ▶ ").size());
     },
     22},
    {"question_title_in_menu",
     [](auto& h, auto& roh) {
         return erfMenue(h, {{"id", 4}, {"titel", roh}, {"optionen", Json::array()}}, 0);
     }},
    {"question_option_in_menu",
     [](auto& h, auto& roh) {
         // The nested braces build an array with one object in it. The question's title is row 0,
         // so its first option is row 1.
         return erfMenue(h, {{"id", 4}, {"titel", "F"}, {"optionen", {{{"label", roh}}}}}, 1);
     }},
    {"question_in_notification",
     [](auto& h, auto& roh) {
         innen(h.status()).nativeNotes = true;
         h.erf().frageMitteilen({{"titel", roh}, {"text", "T"}, {"optionen", {{{"label", roh}}}}},
                               4);
         // The explicit std::string is needed because both return statements of the lambda must
         // deduce the same type, and note.title is not a const char*.
         if (h.notes.delivered.empty()) return std::string("(keine Mitteilung)");
         const auto& note = h.notes.delivered.back();
         // The same raw text went in as title and as option label, so this comparison covers the
         // button too, both for cleaning and for length.
         EXPECT_EQ(note.actions.at(0).label, note.title);
         return note.title;
     }},
    {"question_text_in_notification",
     [](auto& h, auto& roh) {
         innen(h.status()).nativeNotes = true;
         h.erf().frageMitteilen({{"titel", "F"}, {"text", roh}}, 4);
         return h.notes.delivered.empty() ? "(keine Mitteilung)" : h.notes.delivered.back().body;
     },
     ServerText::kText},
    {"hub_item_in_notification",
     [](auto& h, auto& roh) {
         innen(h.status()).nativeNotes = true;
         h.status().checkHub();
         EXPECT_TRUE(h.http.answer("/api/hub/push", 200,
                                   Json{{"items", {{{"id", 1}, {"text", roh}}}}}.dump()));
         return h.notes.delivered.empty() ? "(keine Mitteilung)" : h.notes.delivered.back().body;
     },
     ServerText::kText},
    {"pending_entry_in_notification",
     [](auto& h, auto& roh) {
         innen(h.status()).nativeNotes = true;
         h.status().checkPending();
         EXPECT_TRUE(h.http.answer("/api/admin/pending", 200,
                                   Json{{"items", {{{"id", 1}, {"emp", roh}}}}}.dump()));
         if (h.notes.delivered.empty()) return std::string("(keine Mitteilung)");
         const std::string& body = h.notes.delivered.back().body;
         // The name stands before this phrase, which reads 0:00 because the entry carries no
         // hours. If the phrase were absent, find() would give npos and the whole body would be
         // compared, which fails.
         return body.substr(0, body.find(" hat 0:00 h für "));
     }},
    {"status_in_menu_line",
     [](auto& h, auto& roh) {
         h.status().statusAnzeigen({{"status", "arbeit"}, {"project", roh}}, true);
         return innen(h.status()).statusLine->title().substr(std::string("Arbeit: ").size());
     }},
    {"status_in_tray_title",
     [](auto& h, auto& roh) {
         h.status().statusAnzeigen({{"status", "arbeit"}, {"project", roh}}, true);
         return h.application.statusItem->title.substr(1);
     },
     22},
    {"active_target_in_tray_title",
     [](auto& h, auto& roh) {
         h.erf().erfLaden();
         EXPECT_TRUE(h.http.answer("erfassung/zustand", 200,
                                   Json{{"ziel_aktiv", {{"name", roh}}}}.dump()));
         return h.application.statusItem->title.substr(std::string(" ● ").size());
     },
     20},
    {"hint_target_on_card",
     [](auto&, auto& roh) {
         // Builds the card's content directly and needs no harness. The name sits between
         // quotation marks, so text is cut off at both ends.
         auto inhalt = KartenBau::hinweis({{"art", "wechsel"}, {"ziel", {{"name", roh}}}});
         const std::string vorn = "Jetzt auf „", hinten = "“";
         return inhalt ? inhalt->titel.substr(vorn.size(),
                                              inhalt->titel.size() - vorn.size() - hinten.size())
                       : "(keine Karte)";
     }},
    {"question_option_on_card",
     [](auto&, auto& roh) {
         auto inhalt = KartenBau::frage(
             {{"id", 4}, {"titel", roh}, {"optionen", {{{"label", roh}, {"art", "todo"},
                                                        {"task_id", 1}}}}},
             Json::object(), std::nullopt);
         // Title and option label come from the same raw text, so one row checks the heading and
         // the first line of the card.
         EXPECT_EQ(inhalt.zeilen.at(0).titel, inhalt.titel);
         return inhalt.titel;
     }},
    {"question_text_on_card",
     [](auto&, auto& roh) {
         return KartenBau::frage({{"id", 4}, {"text", roh}, {"lang", true}}, Json::object(),
                                 std::nullopt)
             .text;
     },
     ServerText::kText},
    {"booking_error_on_card",
     [](auto& h, auto& roh) {
         h.erf().gebucht(500, Json{{"error", roh}}, "");
         return karte(h);
     }},
    {"todo_error_in_alert",
     [](auto& h, auto& roh) {
         h.fokus().fokusFertig(500, Json{{"error", roh}}, "Starten");
         return h.alerts.shown.empty() ? "(kein Hinweis)" : h.alerts.shown.back().informative;
     },
     ServerText::kText},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Weg.
// Without it a failure would print the bytes of the struct instead of the row's name.
void PrintTo(const Weg& weg, std::ostream* os) { *os << weg.name; }

// The harness `h` comes from ErfTest. As that fixture is not parameterised itself, the parameter
// is added through WithParamInterface.
class ShownTexts : public test::ErfTest, public ::testing::WithParamInterface<Weg> {};

TEST_P(ShownTexts, AreCleaned) { EXPECT_EQ(GetParam().zeigen(h, kRoh), kSauber); }

// 4 MiB of one character that is two code points (e and a combining acute accent): the
// path shows exactly its number of whole characters, the last of them "…".
TEST_P(ShownTexts, AreBounded) {
    // Three bytes per character, so the loop ends at 1398102 repetitions, 4194306 bytes, the first
    // multiple of three that reaches 4 MiB.
    const std::string e = "e\xcc\x81";
    std::string roh;
    while (roh.size() < (4u << 20)) roh += e;
    const std::string shown = GetParam().zeigen(h, roh);
    EXPECT_EQ(Text::zeichen(shown), GetParam().hoechstens);
    // Must be an ASSERT: with a shorter text the subtraction below would wrap around, as sizes are
    // unsigned.
    ASSERT_GE(shown.size(), std::string("…").size());
    const std::string vorn = shown.substr(0, shown.size() - std::string("…").size());
    EXPECT_EQ(shown.substr(vorn.size()), "…");
    // A remainder would mean that the cut fell inside a character. For a bound of 22, the text has
    // 21 characters of three bytes, 63 in all, followed by the three bytes of "…".
    EXPECT_EQ(vorn.size() % e.size(), 0u);
    // find_first_not_of takes `e` as a set of bytes, so this finds a foreign byte, such as one
    // from a label or a message in brackets. The order of the bytes is not checked.
    EXPECT_EQ(vorn.find_first_not_of(e), std::string::npos);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Wege, ShownTexts, ::testing::ValuesIn(kWege),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orda
