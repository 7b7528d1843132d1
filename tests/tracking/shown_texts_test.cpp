// Server texts on their way to a menu line, the tray title, a card, a notification or an
// alert: each arrives cleaned, so a tab cannot split a two-column line and a line feed
// or an escape cannot add a line or a colour.
#include <functional>

#include "cards/karte.h"
#include "cards/karten_bau.h"
#include "tracking/erf_fixture.h"

namespace orda {
namespace {

const std::string kRoh = "A\tB\nC\x1b[1m\xc2\x85" "D";
const std::string kSauber = "A B C [1m D";

struct Weg {
    const char* name;
    // Hands `roh` to the program and returns what it shows of it.
    std::function<std::string(test::Harness&, const std::string& roh)> zeigen;
};

Json todoTag(const Json& todo, const Json& extra = Json::object()) {
    Json reply = {{"todos", Json::array({todo})}};
    reply.update(extra);
    return reply;
}

std::string fokus(test::Harness& h, const Json& reply, size_t zeile, bool rechts = false) {
    h.app->fokusLaden();
    EXPECT_TRUE(h.http.answer("/fokus/tag", 200, reply.dump()));
    if (h.app->fokusItems.size() <= zeile) return "(keine Zeile)";
    const auto& item = h.app->fokusItems[zeile];
    return rechts ? item->right() : item->title();
}

std::string erfMenue(test::Harness& h, const Json& frage, size_t zeile) {
    h.app->erfLaden();
    EXPECT_TRUE(h.http.answer("erfassung/zustand", 200, Json{{"frage", frage}}.dump()));
    if (h.app->erfItems.size() <= zeile) return "(keine Zeile)";
    return h.app->erfItems[zeile]->title();
}

std::string karte(test::Harness& h) {
    return h.app->karte.inhalt() ? h.app->karte.inhalt()->titel : "(keine Karte)";
}

const std::vector<Weg> kWege = {
    {"todo_title_in_menu",
     [](auto& h, auto& roh) { return fokus(h, todoTag({{"task_id", 1}, {"titel", roh}}), 1); }},
    {"todo_project_in_menu",
     [](auto& h, auto& roh) {
         return fokus(h, todoTag({{"task_id", 1}, {"titel", "T"}, {"projekt", roh}}), 1)
             .substr(std::string("T · ").size());
     }},
    {"goal_text_in_menu",
     [](auto& h, auto& roh) {
         return fokus(h, {{"todos", Json::array()}, {"ziel", {{"minuten", 0}, {"text", roh}}}}, 1)
             .substr(std::string("Ziel: ").size());
     }},
    {"running_todo_in_tray_title",
     [](auto& h, auto& roh) {
         fokus(h, todoTag({{"task_id", 1}, {"titel", "T"}}, {{"laeuft", {{"titel", roh}}}}), 0);
         return h.application.statusItem->title.substr(std::string(" ▶ ").size());
     }},
    {"question_title_in_menu",
     [](auto& h, auto& roh) {
         return erfMenue(h, {{"id", 4}, {"titel", roh}, {"optionen", Json::array()}}, 0);
     }},
    {"question_option_in_menu",
     [](auto& h, auto& roh) {
         return erfMenue(h, {{"id", 4}, {"titel", "F"}, {"optionen", {{{"label", roh}}}}}, 1);
     }},
    {"question_in_notification",
     [](auto& h, auto& roh) {
         h.app->nativeNotes = true;
         h.app->frageMitteilen({{"titel", roh}, {"text", roh}, {"optionen", {{{"label", roh}}}}},
                               4);
         if (h.notes.delivered.empty()) return std::string("(keine Mitteilung)");
         const auto& note = h.notes.delivered.back();
         EXPECT_EQ(note.body, note.title);
         EXPECT_EQ(note.actions.at(0).label, note.title);
         return note.title;
     }},
    {"hint_target_on_card",
     [](auto&, auto& roh) {
         auto inhalt = KartenBau::hinweis({{"art", "wechsel"}, {"ziel", {{"name", roh}}}});
         return inhalt ? inhalt->titel.substr(std::string("Jetzt auf „").size(),
                                              kSauber.size())
                       : "(keine Karte)";
     }},
    {"question_option_on_card",
     [](auto&, auto& roh) {
         auto inhalt = KartenBau::frage(
             {{"id", 4}, {"titel", roh}, {"optionen", {{{"label", roh}, {"art", "todo"},
                                                        {"task_id", 1}}}}},
             Json::object(), std::nullopt);
         EXPECT_EQ(inhalt.zeilen.at(0).titel, inhalt.titel);
         return inhalt.titel;
     }},
    {"booking_error_on_card",
     [](auto& h, auto& roh) {
         h.app->gebucht(500, Json{{"error", roh}}, "");
         return karte(h);
     }},
    {"todo_error_in_alert",
     [](auto& h, auto& roh) {
         h.app->fokusFertig(500, Json{{"error", roh}}, "Starten");
         return h.alerts.shown.empty() ? "(kein Hinweis)" : h.alerts.shown.back().informative;
     }},
};

void PrintTo(const Weg& weg, std::ostream* os) { *os << weg.name; }

class ShownTexts : public test::ErfTest, public ::testing::WithParamInterface<Weg> {};

TEST_P(ShownTexts, AreCleaned) { EXPECT_EQ(GetParam().zeigen(h, kRoh), kSauber); }

INSTANTIATE_TEST_SUITE_P(Wege, ShownTexts, ::testing::ValuesIn(kWege),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orda
