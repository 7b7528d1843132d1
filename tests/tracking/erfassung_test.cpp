/*
 * Checks the capture question from reply to answer: which replies replace the stored state, what
 * title and menu section follow from it, when a card opens, and what a click sends. Loads run one
 * at a time behind the flag erfLaedt, so a test that drops a request with clear must lower that
 * flag before it loads again. While the menu is open the title follows a new state at once, but
 * the section waits for the close. A click counts only if the question it was drawn for is still
 * open.
 */
#include <climits>

#include "tracking/erf_fixture.h"
#include "tracking/erf_lesen.h"

namespace orda {
namespace {

using test::ErfTest;

// --- loading

struct LoadCase {
    const char* name;
    int status;
    const char* body;
    bool kept;     // the earlier state stays
    bool redrawn;  // title and menu are drawn again
};

class ErfLoad : public ErfTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ErfLoad, KeepsOrReplacesTheState) {
    laden(Json{{"frage", frage(7, kOptionen)}});
    ASSERT_EQ(titel(), " Was machst du?");
    // A marker that no redraw writes. If the title still reads so after the second load, nothing
    // was drawn; the question's own title would not tell.
    h.application.statusItem->title = "unverändert";
    laden(GetParam().status, GetParam().body);
    // A state is present afterwards in two ways: the old one was kept, or a 200 brought a new one.
    // For 403 neither holds, so the state is gone; for "[1]" with 200 the old one stays.
    EXPECT_EQ(innen(h.erf()).erfZustand.has_value(), GetParam().kept || GetParam().status == 200);
    EXPECT_EQ(titel() != "unverändert", GetParam().redrawn);
    EXPECT_EQ(innen(h.erf()).erfItems.empty(), GetParam().redrawn);  // every redraw here has no question
    EXPECT_FALSE(innen(h.erf()).erfLaedt);
}

// The statuses 400, 403 and 404 drop the state and draw without it. With 401, 402, 500, no
// connection, or a 200 whose body is not a JSON object, the earlier question stays in title and
// menu, so a short outage does not take it away.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErfLoad,
    ::testing::Values(LoadCase{"ok_without_question", 200, R"({"privat":false})", false, true},
                      LoadCase{"ok_not_an_object", 200, "[1]", true, false},
                      LoadCase{"ok_not_json", 200, "<html>", true, false},
                      LoadCase{"bad_request", 400, "{}", false, true},
                      LoadCase{"unauthorised", 401, "{}", true, false},
                      LoadCase{"payment", 402, "{}", true, false},
                      LoadCase{"forbidden", 403, "{}", false, true},
                      LoadCase{"not_found", 404, "{}", false, true},
                      LoadCase{"server_error", 500, "{}", true, false},
                      LoadCase{"no_connection", 0, "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErfTest, AStateOfHugeListsIsKeptCut) {
    Json frage = {{"id", 7}, {"titel", "Woran?"}, {"optionen", Json::array()}, {"mehr", Json::array()}};
    Json zustand = {{"frage", frage}, {"heute_todos", Json::array()}, {"abteilungen", Json::array()},
                    {"viel", Json::object()}};
    // The four lists get 100,000 entries each and "viel" gets 5,000 keys, since lists and object
    // keys have separate limits. The limit on lists has to hold inside the question as well as at
    // the top level.
    for (int i = 0; i < 100'000; ++i) {
        zustand["frage"]["optionen"].push_back({{"label", "O" + std::to_string(i)}, {"art", "spaeter"}});
        zustand["frage"]["mehr"].push_back({{"label", "M"}, {"art", "pause"}});
        zustand["heute_todos"].push_back({{"task_id", i}, {"titel", "T"}});
        zustand["abteilungen"].push_back({{"id", i}, {"name", "A"}});
        if (i < 5000) zustand["viel"]["k" + std::to_string(i)] = Json::array({1, 2, 3});
    }
    laden(zustand);
    const Json& kept = *innen(h.erf()).erfZustand;
    EXPECT_EQ(kept["frage"]["optionen"].size(), ErfLesen::kListeHoechstens);
    EXPECT_EQ(kept["frage"]["mehr"].size(), ErfLesen::kListeHoechstens);
    EXPECT_EQ(kept["heute_todos"].size(), ErfLesen::kListeHoechstens);
    EXPECT_EQ(kept["abteilungen"].size(), ErfLesen::kListeHoechstens);
    EXPECT_EQ(kept["viel"].size(), ErfLesen::kSchluesselHoechstens);
    // What is kept is the beginning, and the question still shows.
    EXPECT_EQ(kept["frage"]["optionen"][0]["label"], "O0");
    EXPECT_EQ(abschnitt().front(), "# Woran? @0");
}

TEST_F(ErfTest, OneLoadInFlightAndItsAddress) {
    h.erf().erfLaden();
    h.erf().erfLaden();
    ASSERT_EQ(offen("erfassung/zustand"), 1u);
    EXPECT_EQ(h.http.find("erfassung/zustand")->url,
              "http://h/api/hub/x/erfassung/zustand?app=1&karte=1");
    h.http.answer("erfassung/zustand", 500, "{}");
    h.erf().erfLaden();
    EXPECT_EQ(offen("erfassung/zustand"), 1u);

    // Declined by the hub client (no access): nothing in flight afterwards.
    h.http.clear();
    // clear removed the second request without answering it, so the flag is still up. Lowered by
    // hand, it lets the next call get as far as the hub client, whose refusal is tested here.
    innen(h.erf()).erfLaedt = false;
    innen(h.hub()).cfgFehlt = true;
    h.erf().erfLaden();
    // The counter survives clear: the first load and the one after the 500 make 2, and the refused
    // call adds none.
    EXPECT_EQ(h.http.sent(), 2u);
    EXPECT_FALSE(innen(h.erf()).erfLaedt);
}

TEST_F(ErfTest, TheTimersAndTheMenuLoad) {
    h.scheduler.advance(6);
    EXPECT_EQ(offen("erfassung/zustand"), 1u);
    h.http.answer("erfassung/zustand", 200, "{}");
    // 6 + 9 reaches 15 seconds. The first load had to be answered before, or it would still be in
    // flight and the count of 1 would prove nothing about the tick.
    h.scheduler.advance(9);  // the 15-second tick
    EXPECT_EQ(offen("erfassung/zustand"), 1u);
}

// --- title

struct TitleCase {
    const char* name;
    const char* zustand;  // "" for none
    std::optional<std::string> titel;
};

class ErfTitle : public ErfTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ErfTitle, Text) {
    // The state is set directly, past loading and drawing. That is why the expected texts have no
    // leading space, unlike the drawn title " Privat".
    if (*GetParam().zustand) innen(h.erf()).erfZustand = Json::parse(GetParam().zustand);
    EXPECT_EQ(h.erf().erfTitel(), GetParam().titel);
}

// Private mode and a pause each win over a question, and a question wins over the active target; a
// mistyped value falls through to the next choice. A name may have 20 user-perceived characters.
// At 21 it is cut to 19 plus the ellipsis, 20 again: "Einundzwanzig Zeichen" becomes
// "Einundzwanzig Zeich…". A flag made of two code points counts as one character, as does a letter
// with its combining accent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErfTitle,
    ::testing::Values(
        TitleCase{"no_state", "", std::nullopt},
        TitleCase{"private_wins_over_a_question", R"({"privat":true,"frage":{"id":1}})", "Privat"},
        TitleCase{"private_as_text_does_not_count", R"({"privat":"true"})", "○ ohne To-do"},
        TitleCase{"pause", R"({"pause":{},"frage":{"id":1}})", "⏸ Pause erkannt"},
        TitleCase{"pause_not_an_object", R"({"pause":true})", "○ ohne To-do"},
        TitleCase{"question_without_id", R"({"frage":{},"ziel_aktiv":{"name":"A"}})",
                  "Was machst du?"},
        TitleCase{"question_not_an_object", R"({"frage":7,"ziel_aktiv":{"name":"A"}})", "● A"},
        TitleCase{"twenty_characters_whole",
                  R"({"ziel_aktiv":{"name":"Zwanzig Zeichen lang"}})", "● Zwanzig Zeichen lang"},
        TitleCase{"twenty_one_cut", R"({"ziel_aktiv":{"name":"Einundzwanzig Zeichen"}})",
                  "● Einundzwanzig Zeich…"},
        // Twenty-one clusters of e + combining acute: cut after 19 clusters, never inside one.
        TitleCase{"clusters_not_bytes",
                  "{\"ziel_aktiv\":{\"name\":\"ééééééééééééééééééééé\"}}",
                  "● ééééééééééééééééééé…"},
        TitleCase{"twenty_flags_whole",
                  "{\"ziel_aktiv\":{\"name\":\"🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪\"}}",
                  "● 🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪"},
        TitleCase{"empty_name", R"({"ziel_aktiv":{"name":""}})", "○ ohne To-do"},
        TitleCase{"name_not_text", R"({"ziel_aktiv":{"name":5}})", "○ ohne To-do"},
        TitleCase{"nothing", "{}", "○ ohne To-do"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- menu section

TEST_F(ErfTest, SectionAtTheTopWithItsTags) {
    Json optionen = kOptionen;
    optionen.push_back(5);  // not an object: a plain "?" item
    laden(Json{{"privat", true}, {"frage", frage(7, optionen)}});
    EXPECT_EQ(titel(), " Privat");
    // An option's tag is the question id times 100 plus the option's index, so "Später" at index 2
    // of question 7 gets 702. "Anderes …" carries the bare id 7, and the header 0. Private mode
    // changes the title but leaves the question in the menu.
    EXPECT_EQ(abschnitt(),
              (std::vector<std::string>{"# Woran hast du gearbeitet? @0",
                                        "Weiter: Angebot schreiben @700", "Kunde A @701",
                                        "Später @702", "? @703", "Anderes … @7", "---"}));
    const auto& items = innen(h.status()).statusMenu->items();
    for (size_t i = 0; i < innen(h.erf()).erfItems.size(); ++i) EXPECT_EQ(items[i], innen(h.erf()).erfItems[i]);
    EXPECT_EQ(items[innen(h.erf()).erfItems.size()], innen(h.status()).statusLine);

    // A new state replaces the section; without a question it goes.
    laden(Json{{"frage", {{"id", 8}}}});
    EXPECT_EQ(abschnitt(),
              (std::vector<std::string>{"# Woran arbeitest du? @0", "Anderes … @8", "---"}));
    laden(Json::object());
    EXPECT_TRUE(innen(h.erf()).erfItems.empty());
    EXPECT_EQ(innen(h.status()).statusMenu->at(0), innen(h.status()).statusLine);
}

struct IdCase {
    const char* name;
    const char* id;
    bool section;
};

class ErfIds : public ErfTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ErfIds, SectionOnlyForIdsWhoseTagsFit) {
    laden(200, std::string(R"({"frage":{"id":)") + GetParam().id +
                   R"(,"optionen":[{"label":"A","art":"privat"}]}})");
    EXPECT_EQ(!innen(h.erf()).erfItems.empty(), GetParam().section);
    // Refused ids have no item, so the click is skipped; for the others the answer must name the
    // same id again, -3 included.
    if (auto a = eintrag("A")) {
        a->activate();
        EXPECT_EQ(gesendet("erfassung/antwort")["frage_id"], Json::parse(GetParam().id));
    }
}

// A tag must fit in a signed 64-bit number, at most 9223372036854775807. The id 92233720368547757
// gives 9223372036854775799 even at index 99. The next id gives 9223372036854775800 at index 0,
// which still fits, but 9223372036854775899 at index 99, so it is refused although it has a single
// option here. A float is refused even when its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErfIds,
    ::testing::Values(IdCase{"zero", "0", true}, IdCase{"negative", "-3", true},
                      IdCase{"largest_that_fits", "92233720368547757", true},
                      IdCase{"overflowing", "92233720368547758", false},
                      IdCase{"most_negative", "-9223372036854775808", false},
                      IdCase{"beyond_64_bits", "18446744073709551615", false},
                      IdCase{"fraction", "7.5", false}, IdCase{"float_without_fraction", "7.0", false},
                      IdCase{"text", "\"7\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErfTest, MenuClickAnswersTheOpenQuestionOnly) {
    laden(Json{{"frage", frage(7, kOptionen)}});
    auto weiter = eintrag("Weiter: Angebot schreiben");
    auto kunde = eintrag("Kunde A");
    auto spaeter = eintrag("Später");
    spaeter->activate();
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "spaeter"}, {"frage_id", 7}, {"kanal", "app"}}));
    h.http.clear();
    weiter->activate();
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "todo"}, {"task_id", 101}, {"frage_id", 7}, {"kanal", "app"}}));
    h.http.clear();
    kunde->activate();
    EXPECT_EQ(gesendet("erfassung/antwort")["ziel"],
              (Json{{"art", "projekt"}, {"id", 12}, {"name", "Kunde A"}}));
    h.http.clear();

    // The menu is open: the section stays, but it belongs to a question that is gone.
    h.status().menuWillOpen();
    h.http.clear();
    // Any load begun by the opening menu was dropped unanswered, so its flag is lowered; otherwise
    // laden would send nothing to answer.
    innen(h.erf()).erfLaedt = false;
    laden(Json{{"frage", frage(8, kOptionen)}});
    // Tag 701 stands for question 7, index 1. Question 8 is open now, so the click must send
    // nothing, even though that question has an option 1 too.
    kunde->activate();
    EXPECT_EQ(offen("erfassung/antwort"), 0u);

    // The same question with fewer options: an index beyond them does nothing.
    laden(Json{{"frage", frage(7, Json::array({kOptionen[0]}))}});
    kunde->activate();
    EXPECT_EQ(offen("erfassung/antwort"), 0u);
    weiter->activate();
    EXPECT_EQ(offen("erfassung/antwort"), 1u);
}

TEST_F(ErfTest, MistypedQuestionAndOptionKeysTakeTheirDefaults) {
    laden(Json::parse(R"({"frage": {"id": 7, "titel": 3, "optionen": [
        {"label": 5, "art": 7, "task_id": "45", "ziel": "Kunde A"},
        {"label": "Ganz", "task_id": 45.0, "ziel": {"art": "projekt", "id": 12}}]}})"));
    // A title or label that is not text takes its default, and the tags still count by position.
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Woran arbeitest du? @0", "? @700",
                                                     "Ganz @701", "Anderes … @7", "---"}));
    eintrag("?")->activate();
    // "art" falls back to "spaeter", while the text task id and the text target are left out of
    // the answer, not converted.
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "spaeter"}, {"frage_id", 7}, {"kanal", "app"}}));
    h.http.clear();
    eintrag("Ganz")->activate();
    // 45.0 is dropped because it is a float, though its value is whole. The target is an object
    // and goes out as it came, without a name.
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "spaeter"}, {"ziel", {{"art", "projekt"}, {"id", 12}}},
                    {"frage_id", 7}, {"kanal", "app"}}));

    laden(Json::parse(R"({"frage": {"id": 7, "optionen": {"label": "A"}}})"));
    EXPECT_EQ(abschnitt(),
              (std::vector<std::string>{"# Woran arbeitest du? @0", "Anderes … @7", "---"}));
}

TEST_F(ErfTest, SectionWaitsWhileTheMenuIsOpen) {
    laden(Json{{"frage", frage(7, kOptionen)}});
    h.status().menuWillOpen();
    h.http.clear();
    innen(h.erf()).erfLaedt = false;
    laden(Json{{"ziel_aktiv", {{"name", "Kunde A"}}}});
    EXPECT_EQ(titel(), " ● Kunde A");            // the title at once
    EXPECT_EQ(abschnitt().size(), 6u);           // the section under the pointer stays
    EXPECT_TRUE(innen(h.erf()).erfMenueWartet);
    h.status().menuDidClose();
    EXPECT_TRUE(innen(h.erf()).erfItems.empty());
    EXPECT_FALSE(innen(h.erf()).erfMenueWartet);
}

TEST_F(ErfTest, TheCardItemStandsInTheSectionWhileTheQuestionsCardShows) {
    const std::string beantworten = "Auf der Karte beantworten @0";
    Json f = frage(7, kOptionen);
    f["art"] = "kurz";  // a question that parks after 25 s
    laden(Json{{"frage", f}});
    EXPECT_EQ(abschnitt().size(), 6u);  // no card yet: no item
    ziele();
    ASSERT_NE(karte(), nullptr);
    EXPECT_EQ(abschnitt(), (std::vector<std::string>{"# Woran hast du gearbeitet? @0",
                                                     "Weiter: Angebot schreiben @700", "Kunde A @701",
                                                     "Später @702", "Anderes … @7", beantworten, "---"}));
    EXPECT_EQ(karte()->focused, 0);  // the card never takes the keyboard by itself

    // Parked, the card still shows: the item unfolds it and gives it the keyboard.
    h.scheduler.advance(25);
    ASSERT_TRUE(h.karte().geparkt());
    ASSERT_NE(eintrag("Auf der Karte beantworten"), nullptr);
    eintrag("Auf der Karte beantworten")->activate();
    EXPECT_FALSE(h.karte().geparkt());
    EXPECT_EQ(karte()->focused, 1);

    // Answered on the card: the item goes with it, after an open menu closed.
    h.status().menuWillOpen();
    // The menu is open during this click, so the item outlives the card until menuDidClose.
    klick(CardControl::row, 0);
    EXPECT_FALSE(h.karte().offen());
    EXPECT_EQ(abschnitt().back(), "---");
    EXPECT_EQ(abschnitt()[abschnitt().size() - 2], beantworten);
    h.status().menuDidClose();
    EXPECT_EQ(abschnitt().size(), 6u);
    EXPECT_EQ(eintrag("Auf der Karte beantworten"), nullptr);

    // Another card in the question's place takes the item away too.
    innen(h.erf()).erfGezeigt.clear();
    // Question 7 has already had its card. With the record of shown questions emptied above, the
    // same question asks for its targets again.
    laden(Json{{"frage", f}});
    ziele();
    ASSERT_NE(eintrag("Auf der Karte beantworten"), nullptr);
    h.karte().zeigen(KartenInhalt{.art = KartenInhalt::Art::hinweis, .titel = "Jetzt auf „Umbau“",
                                  .text = "", .zeilen = {}, .sekunden = 6},
                     [](std::optional<Json>) {});
    EXPECT_EQ(eintrag("Auf der Karte beantworten"), nullptr);
    EXPECT_TRUE(h.karte().offen());
}

TEST_F(ErfTest, RuleSwitch) {
    h.erf().erfRegel(55, false);
    ASSERT_NE(h.http.find("erfassung/regel"), nullptr);
    EXPECT_EQ(h.http.find("erfassung/regel")->method, "POST");
    EXPECT_EQ(gesendet("erfassung/regel"), (Json{{"id", 55}, {"an", false}}));
    h.http.answer("erfassung/regel", 500, "{}");
    EXPECT_TRUE(h.alerts.shown.empty());
}

// --- dispatch

TEST_F(ErfTest, OneCardPerQuestionWhileItStaysOpen) {
    for (int i = 0; i < 10; ++i) laden(Json{{"frage", frage(7, kOptionen)}});
    EXPECT_EQ(offen("buchung/ziele"), 1u);
    ziele();
    EXPECT_EQ(h.cards.opened, 1);
    EXPECT_EQ(innen(h.erf()).karteFrage, 7);
    ASSERT_NE(karte(), nullptr);
    EXPECT_EQ(karte()->full.title, "Woran hast du gearbeitet?");

    // Gone in one reply (the card closes), back in the next: shown again.
    laden(Json::object());
    // Losing the question also forgets that it was shown, which lets the same id open a second
    // card below.
    EXPECT_FALSE(innen(h.erf()).karteFrage);
    EXPECT_FALSE(h.karte().offen());
    laden(Json{{"frage", frage(7, kOptionen)}});
    ziele();
    EXPECT_EQ(h.cards.opened, 2);
}

TEST_F(ErfTest, MenuBarOnlyQuestionsGetNoCardLater) {
    laden(Json{{"frage", frage(7, kOptionen)}, {"nur_menueleiste", true}});
    EXPECT_EQ(offen("buchung/ziele"), 0u);
    EXPECT_EQ(abschnitt().size(), 6u);
    EXPECT_EQ(titel(), " Was machst du?");
    // The flag is gone from this reply, but question 7 already counts as dealt with, so no card
    // follows.
    laden(Json{{"frage", frage(7, kOptionen)}});
    EXPECT_EQ(offen("buchung/ziele"), 0u);
    // A value that is not the boolean true lets the card appear.
    laden(Json{{"frage", frage(8, kOptionen)}, {"nur_menueleiste", "ja"}});
    EXPECT_EQ(offen("buchung/ziele"), 1u);
}

TEST_F(ErfTest, ForbiddenClosesTheQuestionCardUnauthorisedKeepsIt) {
    std::optional<Json> keine = Json("nie");
    laden(Json{{"frage", frage(7, kOptionen)}});
    ziele();
    ASSERT_TRUE(h.karte().offen());
    laden(401, R"({"error":"x"})");
    EXPECT_TRUE(h.karte().offen());
    EXPECT_EQ(innen(h.erf()).karteFrage, 7);
    // Emptied so that the next load is sent; laden needs a request it can answer.
    innen(h.hub()).fokusGesperrtFuer.reset();
    laden(403, "{}");
    EXPECT_FALSE(h.karte().offen());
    EXPECT_FALSE(innen(h.erf()).karteFrage);
    EXPECT_FALSE(innen(h.erf()).erfZustand);
    EXPECT_EQ(offen("erfassung/antwort"), 0u);  // closing answers nothing
}

}  // namespace
}  // namespace orda
