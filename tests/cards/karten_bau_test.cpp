/*
 * Feeds hand-written JSON to the card builder and compares the rows, buttons and texts that come
 * back, with no window or server involved. Targets are checked first as single rows, then as
 * suggestion and search lists, and then as parts of whole question cards; hints, warnings and
 * durations follow. Table-driven suites run one body over many small inputs, while bigger cards
 * get a test of their own. Much of the input is malformed on purpose, since the builder must
 * answer it with a default or an empty result. Expected texts are German except in the test that
 * switches the language.
 */
#include "cards/karten_bau.h"

#include "cards/karte.h"

#include <gtest/gtest.h>

#include "fakes/sprachwahl.h"

namespace orda {
namespace {

// Keeps order and duplicates, so a single comparison of titles also checks how many rows there are
// and where each one stands. Symbol, reason and answer are dropped and need checks of their own.
std::vector<std::string> titel(const std::vector<KartenZeile>& zeilen) {
    std::vector<std::string> r;
    for (const auto& z : zeilen) r.push_back(z.titel);
    return r;
}

// A button unpacks as a pair of label and answer. Only the label is kept, so a wrong answer code
// behind a correct label goes unnoticed unless the test looks at `second`.
std::vector<std::string> labels(const std::vector<KartenTaste>& fuss) {
    std::vector<std::string> r;
    for (const auto& [label, antwort] : fuss) r.push_back(label);
    return r;
}

// A brace list made up only of pairs that start with a string becomes a JSON object, which is why
// these lists yield objects and not nested arrays.
Json projekt(int id, const std::string& name) {
    return {{"art", "projekt"}, {"id", id}, {"name", name}};
}
Json abteilung(int id, const std::string& name) {
    return {{"art", "abteilung"}, {"id", id}, {"name", name}};
}

// An empty `erwartet` means that the builder must refuse the target. `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct ZielFall {
    const char* name;
    Json ziel;
    std::optional<KartenZeile> erwartet;
};

class ZielZeile : public testing::TestWithParam<ZielFall> {};

// The presence check has to be an ASSERT: if only one side held a value, the lines below would
// dereference an empty optional. Cases that expect a refusal end at the early return. Fields are
// compared one by one so that a failure names the field.
TEST_P(ZielZeile, Row) {
    auto zeile = KartenBau::ziel(GetParam().ziel);
    ASSERT_EQ(zeile.has_value(), GetParam().erwartet.has_value());
    if (!zeile) return;
    EXPECT_EQ(zeile->symbol, GetParam().erwartet->symbol);
    EXPECT_EQ(zeile->titel, GetParam().erwartet->titel);
    EXPECT_EQ(zeile->grund, GetParam().erwartet->grund);
    EXPECT_EQ(zeile->antwort, GetParam().erwartet->antwort);
}

// The answer wraps the target and carries just its kind, id and name. `grund` and `unter` from the
// input shape the row's reason text but are not sent back.
const Json kProjekt12 = {{"art", "ziel"}, {"ziel", {{"art", "projekt"}, {"id", 12}, {"name", "Umbau"}}}};

// A name that is missing or is the number 7 becomes an empty title and the row survives, but the
// id is strict: "12" as text and 12.5 both refuse the target. 18446744073709551615 is the largest
// unsigned 64-bit value; it parses as an integer yet does not fit a signed one, so it is refused
// and not wrapped to a negative id. An array in place of an object gives no row and does not
// throw.
INSTANTIATE_TEST_SUITE_P(
    KartenBau, ZielZeile,
    testing::Values(
        ZielFall{"GrundBeatsUnter",
                 {{"art", "projekt"}, {"id", 12}, {"name", "Umbau"}, {"grund", "heute"}, {"unter", "Kunde A"}},
                 KartenZeile{"folder", "Umbau", "heute", kProjekt12}},
        ZielFall{"UnterWhenNoGrund",
                 {{"art", "projekt"}, {"id", 12}, {"name", "Umbau"}, {"grund", ""}, {"unter", "Kunde A"}},
                 KartenZeile{"folder", "Umbau", "Kunde A", kProjekt12}},
        ZielFall{"EveryKindHasItsSymbol", {{"art", "kunde"}, {"id", 3}},
                 KartenZeile{"building.2", "", "",
                             {{"art", "ziel"}, {"ziel", {{"art", "kunde"}, {"id", 3}, {"name", ""}}}}}},
        ZielFall{"LeadSparkles", {{"art", "lead"}, {"id", 4}, {"name", 7}},
                 KartenZeile{"sparkles", "", "",
                             {{"art", "ziel"}, {"ziel", {{"art", "lead"}, {"id", 4}, {"name", ""}}}}}},
        ZielFall{"UnknownKind", {{"art", "team"}, {"id", 1}, {"name", "x"}}, std::nullopt},
        ZielFall{"IdNotInteger", {{"art", "projekt"}, {"id", "12"}, {"name", "x"}}, std::nullopt},
        ZielFall{"IdFloat", {{"art", "projekt"}, {"id", 12.5}, {"name", "x"}}, std::nullopt},
        ZielFall{"IdTooLarge", Json::parse(R"({"art":"projekt","id":18446744073709551615})"),
                 std::nullopt},
        ZielFall{"NotAnObject", Json::array({1, 2}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Comparing the whole map makes an added kind fail here just as a removed one does. A kind without
// an entry, such as "team" in the cases above, gets no row.
TEST(KartenBau, SymbolTableHasExactlyTheFourKinds) {
    EXPECT_EQ(KartenBau::symbole, (std::map<std::string, std::string>{{"projekt", "folder"},
                                                                      {"lead", "sparkles"},
                                                                      {"kunde", "building.2"},
                                                                      {"abteilung", "person.2"}}));
}

TEST(KartenBau, RowKeys) {
    EXPECT_EQ(KartenBau::schluessel(*KartenBau::ziel(projekt(12, "x"))), "projekt:12");
    EXPECT_EQ(KartenBau::schluessel({"checklist", "t", "", {{"art", "todo"}, {"task_id", 45}}}), "todo:45");
    EXPECT_EQ(KartenBau::schluessel({"checklist", "t", "", {{"art", "pause"}}}), "todo:");
    EXPECT_EQ(KartenBau::schluessel({"", "", "", {{"ziel", {{"id", 3}}}}}), ":3");
}

TEST(KartenBau, SameTargetInTwoGroupsIsSuggestedOnceButListedTwice) {
    Json liste = {{"gruppen",
                   {{{"k", "heute"}, {"ziele", {projekt(12, "Umbau")}}},
                    {{"k", "zuletzt"}, {"ziele", {projekt(12, "Umbau"), projekt(13, "Dach")}}}}}};
    // The last argument limits the suggestions. Project 12 is taken from "heute", skipped as a
    // repeat in "zuletzt", and then 13 follows, so two of the three places are used. The full list
    // drops nothing.
    auto [vorschlaege, alle] = KartenBau::ziele(liste, {}, 3);
    EXPECT_EQ(titel(vorschlaege), (std::vector<std::string>{"Umbau", "Dach"}));
    EXPECT_EQ(titel(alle), (std::vector<std::string>{"Umbau", "Umbau", "Dach"}));
    // What the card's search makes of it: the target once.
    EXPECT_EQ(titel(Karte::finden("umbau", alle)), (std::vector<std::string>{"Umbau"}));
}

TEST(KartenBau, OnlyHeuteZuletztPasstGroupsSuggest) {
    Json liste = {{"gruppen",
                   {{{"k", "alle"}, {"ziele", {projekt(1, "A")}}},
                    {{"k", "passt"}, {"ziele", {projekt(2, "B"), projekt(3, "C"), projekt(4, "D")}}},
                    {{"k", 7}, {"ziele", {projekt(5, "E")}}}}}};
    // Project 3 is passed as already shown, and skipping it uses up no place: B and D fill the
    // limit of 2. The groups "alle" and the one whose `k` is a number suggest nothing, but their
    // rows still reach the full list.
    auto r = KartenBau::ziele(liste, {"projekt:3"}, 2);
    EXPECT_EQ(titel(r.vorschlaege), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(titel(r.alle), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

TEST(KartenBau, DepartmentsStandInWhenNothingIsSuggested) {
    Json liste = {{"gruppen",
                   {{{"k", "heute"}, {"ziele", {projekt(1, "A")}}},
                    {{"k", "abteilungen"},
                     {"ziele", {abteilung(1, "Büro"), abteilung(2, "Bau"), abteilung(1, "Büro"),
                                abteilung(3, "Lager"), abteilung(4, "Hof")}}}}}};
    // Project 1 is already on the card: no suggestion from the groups.
    auto r = KartenBau::ziele(liste, {"projekt:1"}, 4);
    // Departments are collected without repeats as 1, 2, 3, 4 and then cut to three, so Hof is
    // left out although the limit of 4 would have room for it. A smaller limit from the caller
    // wins: 1 leaves only Büro, and 0 leaves nothing.
    EXPECT_EQ(titel(r.vorschlaege), (std::vector<std::string>{"Büro", "Bau", "Lager"}));
    EXPECT_EQ(titel(KartenBau::ziele(liste, {"projekt:1"}, 1).vorschlaege),
              (std::vector<std::string>{"Büro"}));
    EXPECT_TRUE(KartenBau::ziele(liste, {"projekt:1"}, 0).vorschlaege.empty());
}

TEST(KartenBau, FlatListOnlyWhenNoGroupYieldsARow) {
    Json flach = {{"gruppen", {{{"k", "heute"}, {"ziele", {{{"art", "team"}, {"id", 1}}}}}}},
                  {"ziele", {projekt(7, "Flach"), {{"art", "team"}, {"id", 2}}}}};
    // The only target in the group has an unknown kind and gives no row, so the flat list is read.
    // Its own unknown entry is dropped too, and what remains can be searched but is not suggested.
    auto r = KartenBau::ziele(flach, {}, 3);
    EXPECT_EQ(titel(r.alle), (std::vector<std::string>{"Flach"}));
    EXPECT_TRUE(r.vorschlaege.empty());

    // One usable target in a group is enough to switch the flat list off completely. The two
    // sources are not merged, so "Flach" disappears.
    flach["gruppen"][0]["ziele"].push_back(projekt(8, "Gruppe"));
    EXPECT_EQ(titel(KartenBau::ziele(flach, {}, 3).alle), (std::vector<std::string>{"Gruppe"}));
}

TEST(KartenBau, MissingOrBrokenTargetList) {
    // An empty optional and an optional holding JSON null are different inputs, hence the explicit
    // wrapping. Both must end like the string and the object with wrongly typed lists: two empty
    // results and no exception.
    for (const std::optional<Json>& liste :
         {std::optional<Json>(), std::optional<Json>(Json()), std::optional<Json>(Json("x")),
          std::optional<Json>(Json{{"gruppen", 3}, {"ziele", "y"}})}) {
        auto r = KartenBau::ziele(liste, {}, 4);
        EXPECT_TRUE(r.vorschlaege.empty());
        EXPECT_TRUE(r.alle.empty());
    }
}

// Three of the five targets sit in groups that may suggest; Garten and Büro are in "alle" and can
// only be found by search. The expected lists in the question tests depend on this order.
const Json kZiele = {{"gruppen",
                      {{{"k", "heute"}, {"ziele", {projekt(12, "Umbau"), projekt(13, "Dach")}}},
                       {{"k", "zuletzt"}, {"ziele", {projekt(14, "Keller")}}},
                       {{"k", "alle"}, {"ziele", {projekt(15, "Garten"), abteilung(2, "Büro")}}}}}};

TEST(KartenBau, RueckkehrQuestionCard) {
    Json frage = {{"id", 9},
                  {"art", "rueckkehr"},
                  {"titel", "Willkommen zurück"},
                  {"text", "ignored"},
                  {"optionen",
                   {{{"art", "privat"}, {"label", "Privat"}},
                    {{"art", "todo"}, {"label", "Weiter: Angebot schreiben"}, {"task_id", 45}},
                    {{"art", "ziel"}, {"label", "x"}, {"grund", "Passt zur Seite"},
                     {"ziel", {{"art", "projekt"}, {"id", 13}, {"name", "Dach"}, {"unter", "U"}}}},
                    {{"art", "spaeter"}, {"label", "Später"}}}},
                  {"mehr", {{{"art", "pause"}, {"label", "War Pause"}}, {{"art", "zwischenzeit"}, {"label", "Zwischendurch"}, {"grund", "g"}}}}};
    // The first entry repeats the to-do already offered as an option, the second has no id and
    // cannot be answered, so it is dropped, and the third has an id but no title.
    Json zustand = {{"heute_todos", {{{"task_id", 45}, {"titel", "Angebot schreiben"}}, {{"titel", "ohne id"}}, {{"task_id", 46}}}}};
    auto k = KartenBau::frage(frage, zustand, kZiele);

    EXPECT_EQ(k.art, KartenInhalt::Art::frage);
    EXPECT_EQ(k.titel, "Willkommen zurück");
    EXPECT_EQ(k.text, "Ein Klick genügt, die Viza läuft dann darauf.");
    // Own options first; Dach is on the card already, so two new suggestions fill it to four.
    EXPECT_EQ(titel(k.zeilen), (std::vector<std::string>{"Angebot schreiben", "Dach", "Umbau", "Keller"}));
    // The prefix "Weiter: " is cut from the label and expressed by the play symbol and the reason
    // instead.
    EXPECT_EQ(k.zeilen[0].symbol, "play.fill");
    EXPECT_EQ(k.zeilen[0].grund, "Weiter wie zuletzt");
    EXPECT_EQ(k.zeilen[0].antwort, (Json{{"art", "todo"}, {"task_id", 45}}));
    // The option's own reason goes before the target's `unter`, which would have given "U".
    EXPECT_EQ(k.zeilen[1].grund, "Passt zur Seite");
    EXPECT_EQ(k.zeilen[1].antwort["ziel"], projekt(13, "Dach"));
    EXPECT_EQ(k.zeilen[2].grund, "");
    // Pause is not among the question's options. The builder adds it for this kind and places it
    // after Privat, not at the end. Its code is "pausiert", unlike the "pause" that an option or a
    // `mehr` entry carries.
    EXPECT_EQ(labels(k.fuss), (std::vector<std::string>{"Privat", "Pause", "Später", "Mehr …"}));
    EXPECT_EQ(k.fuss[1].second, (Json{{"art", "pausiert"}}));
    EXPECT_EQ(k.fuss[3].second, (Json{{"art", "mehr"}}));
    // The search starts with today's to-dos and continues with every target in list order. Rows
    // already on the card are not taken out, so Dach shows up in both lists.
    EXPECT_EQ(titel(k.suche), (std::vector<std::string>{"Angebot schreiben", "To-do", "Umbau", "Dach",
                                                        "Keller", "Garten", "Büro"}));
    EXPECT_EQ(k.suche[1].antwort, (Json{{"art", "todo"}, {"task_id", 46}}));
    EXPECT_EQ(k.suche[1].grund, "To-do für heute");
    ASSERT_EQ(k.mehr.size(), 2u);
    // In the `mehr` list a pause gets the play symbol, while the same kind among the options gets
    // the cup, as the option cases below show.
    EXPECT_EQ(k.mehr[0].symbol, "play.fill");
    EXPECT_EQ(k.mehr[1].symbol, "clock.arrow.circlepath");
    EXPECT_EQ(k.mehr[1].antwort, (Json{{"art", "zwischenzeit"}}));
    EXPECT_EQ(k.mehr[1].grund, "g");
    EXPECT_FALSE(k.knopf);
    EXPECT_FALSE(k.sekunden);
    EXPECT_EQ(k.parkenNach, 25.0);
}

// `lang` belongs to the question, not to the option; it sits here because it changes the reason
// text of a `weiter` row.
struct OptionFall {
    const char* name;
    Json option;
    bool lang;
    KartenZeile erwartet;
};

class FrageOption : public testing::TestWithParam<OptionFall> {};

// The question has a single option, an empty state and no targets, so the one row can only come
// from that option.
TEST_P(FrageOption, Row) {
    Json frage = {{"art", "weiter"}, {"lang", GetParam().lang}, {"optionen", {GetParam().option}}};
    auto k = KartenBau::frage(frage, Json::object(), std::nullopt);
    ASSERT_EQ(k.zeilen.size(), 1u);
    const auto& z = k.zeilen[0];
    const auto& e = GetParam().erwartet;
    EXPECT_EQ(z.symbol, e.symbol);
    EXPECT_EQ(z.titel, e.titel);
    EXPECT_EQ(z.grund, e.grund);
    EXPECT_EQ(z.antwort, e.antwort);
}

// The prefix "Weiter: " is cut for any of these kinds, but an unknown kind gets no reason text
// with it. Its `task_id` is the text "5" and not an integer, so the answer leaves it out. An
// option whose target is refused still becomes a row, answering with its kind alone. A label that
// is not text turns into "?", and a missing kind into an empty code.
INSTANTIATE_TEST_SUITE_P(
    KartenBau, FrageOption,
    testing::Values(
        OptionFall{"Pause", {{"art", "pause"}, {"label", "Pause machen"}}, false,
                   {"cup.and.saucer", "Pause machen", "", {{"art", "pause"}}}},
        OptionFall{"WeiterLang", {{"art", "weiter"}, {"label", "Weiter"}}, true,
                   {"play.fill", "Weiter", "Weiter wie vor der Pause", {{"art", "weiter"}}}},
        OptionFall{"WeiterShort", {{"art", "weiter"}, {"label", "Weiter"}}, false,
                   {"play.fill", "Weiter", "", {{"art", "weiter"}}}},
        OptionFall{"TodoForToday", {{"art", "todo"}, {"label", "Rechnung"}, {"task_id", 5}}, false,
                   {"checklist", "Rechnung", "To-do für heute", {{"art", "todo"}, {"task_id", 5}}}},
        OptionFall{"ContinuePrefixOnOtherKind", {{"art", "x"}, {"label", "Weiter: Mails"}, {"task_id", "5"}}, false,
                   {"play.fill", "Mails", "", {{"art", "x"}}}},
        OptionFall{"ZielWithoutUsableTarget", {{"art", "ziel"}, {"label", "Team"}, {"ziel", {{"art", "team"}, {"id", 1}}}}, false,
                   {"checklist", "Team", "", {{"art", "ziel"}}}},
        OptionFall{"NoLabelNoArt", {{"label", 3}}, false, {"checklist", "?", "", {{"art", ""}}}},
        // A code is answered as it came, however odd: it is compared, never shown.
        OptionFall{"CodeGoesBackUnchanged", {{"art", "x\ty" + std::string(300, 'z')}, {"label", "L"}}, false,
                   {"checklist", "L", "", {{"art", "x\ty" + std::string(300, 'z')}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KartenBau, OnlyPrivatAndSpaeterOptions) {
    Json optionen = {{{"art", "privat"}, {"label", "Privat"}}, {{"art", "spaeter"}, {"label", "Später"}}};
    // Two otherwise equal questions differ only in kind: `weiter` keeps the footer as given plus
    // Mehr …, while `rueckkehr` also gains Pause.
    auto normal = KartenBau::frage({{"art", "weiter"}, {"optionen", optionen}}, {}, std::nullopt);
    EXPECT_TRUE(normal.zeilen.empty());
    EXPECT_EQ(labels(normal.fuss), (std::vector<std::string>{"Privat", "Später", "Mehr …"}));
    EXPECT_EQ(normal.parkenNach, 86400.0);
    auto rueck = KartenBau::frage({{"art", "rueckkehr"}, {"optionen", optionen}}, {}, std::nullopt);
    EXPECT_EQ(labels(rueck.fuss), (std::vector<std::string>{"Privat", "Pause", "Später", "Mehr …"}));
    // With no options at all, the kind `ohne_todo` and `lang` set together still give two buttons,
    // and the last one reads Alle … in place of Mehr ….
    auto leer = KartenBau::frage({{"art", "ohne_todo"}, {"lang", true}}, {}, std::nullopt);
    EXPECT_EQ(labels(leer.fuss), (std::vector<std::string>{"Pause", "Alle …"}));
    EXPECT_EQ(leer.titel, "Woran arbeitest du?");
    EXPECT_EQ(leer.text, "");
    EXPECT_EQ(leer.parkenNach, 86400.0);
}

TEST(KartenBau, FullOptionsGetNoSuggestionsAndRowsAreCutToFive) {
    Json optionen = Json::array();
    for (int i = 1; i <= 7; ++i) optionen.push_back({{"art", "todo"}, {"label", "T" + std::to_string(i)}, {"task_id", i}});
    // Two limits meet here. Suggestions only fill a card up to four rows, while the question's own
    // options may take five. Seven options are therefore cut to T5 and nothing from the target
    // list is added.
    auto k = KartenBau::frage({{"art", "rueckkehr"}, {"text", "t"}, {"optionen", optionen}}, {}, kZiele);
    EXPECT_EQ(titel(k.zeilen), (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5"}));
    EXPECT_EQ(k.suche.size(), 5u);  // all targets stay findable

    // Four own rows: no suggestions, and no department fallback either.
    optionen.erase(optionen.begin() + 4, optionen.end());
    Json nurAbteilung = {{"gruppen", {{{"k", "x"}, {"ziele", {abteilung(1, "Büro")}}}}}};
    EXPECT_EQ(titel(KartenBau::frage({{"art", "rueckkehr"}, {"optionen", optionen}}, {}, nurAbteilung).zeilen),
              (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
    // An ordinary question never suggests.
    EXPECT_TRUE(KartenBau::frage({{"art", "weiter"}}, {}, kZiele).zeilen.empty());
}

TEST(KartenBau, QuestionWithNothingUsable) {
    // Null, an array and an object with wrongly typed fields must all end in the same default
    // card, even though state and targets are unusable as well. The Mehr … button remains, so the
    // card still has one way to answer.
    for (const Json& frage : {Json(), Json::array(), Json{{"optionen", "x"}, {"mehr", 1}, {"titel", 5}}}) {
        auto k = KartenBau::frage(frage, Json("kaputt"), Json(5));
        EXPECT_EQ(k.titel, "Woran arbeitest du?");
        EXPECT_TRUE(k.zeilen.empty());
        EXPECT_TRUE(k.suche.empty());
        EXPECT_TRUE(k.mehr.empty());
        EXPECT_EQ(labels(k.fuss), (std::vector<std::string>{"Mehr …"}));
        EXPECT_EQ(k.parkenNach, 25.0);
    }
}

TEST(KartenBau, ElementsThatAreNoObjectsAreSkipped) {
    // Only objects are options or "mehr" entries: a number or a string is no answer.
    Json frage = {{"art", "weiter"},
                  {"optionen", {1, "privat", nullptr, Json::array({"todo"}), true,
                                {{"art", "todo"}, {"label", "Rechnung"}, {"task_id", 5}}}},
                  {"mehr", {7, "pause", {{"art", "pause"}, {"label", "War Pause"}}}}};
    // The valid object stands last in both lists, so a loop that stopped at the first bad element
    // would return nothing and fail. The bare text "privat" must not turn into a footer button.
    auto k = KartenBau::frage(frage, Json::object(), std::nullopt);
    EXPECT_EQ(titel(k.zeilen), (std::vector<std::string>{"Rechnung"}));
    EXPECT_EQ(labels(k.fuss), (std::vector<std::string>{"Mehr …"}));
    EXPECT_EQ(titel(k.mehr), (std::vector<std::string>{"War Pause"}));
}

TEST(KartenBau, LongListsAreCappedWhereTheCardShowsThem) {
    constexpr int n = 100000;
    Json optionen = Json::array(), mehr = Json::array(), todos = Json::array(), gruppen = Json::array();
    for (int i = 0; i < n; ++i) {
        // Even numbers become rows and odd ones footer buttons. The first five rows are thus O0 to
        // O8 in steps of two, and the three own buttons are O1, O3 and O5.
        optionen.push_back({{"art", i % 2 ? "privat" : "todo"}, {"label", "O" + std::to_string(i)},
                            {"task_id", i}});
        mehr.push_back({{"art", "zwischenzeit"}, {"label", "M" + std::to_string(i)}});
        todos.push_back({{"task_id", i}, {"titel", "T" + std::to_string(i)}});
    }
    for (int g = 0; g < 1000; ++g) {
        Json ziele = Json::array();
        // Ids run on across the groups: group 2, entry 5 gets 205. A target's id therefore equals
        // its place in the whole list, which the check on the last search row relies on.
        for (int i = 0; i < 100; ++i) ziele.push_back(projekt(g * 100 + i, "Z"));
        gruppen.push_back({{"k", "alle"}, {"ziele", ziele}});
    }
    auto k = KartenBau::frage({{"art", "rueckkehr"}, {"optionen", optionen}, {"mehr", mehr}},
                              {{"heute_todos", todos}}, Json{{"gruppen", gruppen}});
    EXPECT_EQ(titel(k.zeilen), (std::vector<std::string>{"O0", "O2", "O4", "O6", "O8"}));
    // The question's own footer buttons, then Pause and Mehr …, which opens the question
    // with every option elsewhere.
    EXPECT_EQ(labels(k.fuss), (std::vector<std::string>{"O1", "Pause", "O3", "O5", "Mehr …"}));
    EXPECT_EQ(k.mehr.size(), KartenBau::kMehrHoechstens);
    // To-dos and targets are capped separately, so a long to-do list cannot push the targets out
    // of the search. The sum holds only while the permitted groups, at 100 targets each, supply at
    // least `kZieleHoechstens` rows.
    EXPECT_EQ(k.suche.size(), KartenBau::kTodosHoechstens + KartenBau::kZieleHoechstens);
    EXPECT_EQ(k.suche.front().titel, "T0");
    EXPECT_EQ(k.suche.back().antwort["ziel"]["id"], KartenBau::kZieleHoechstens - 1);

    // Many groups, each small: only the first groups are read.
    Json kleine = Json::array();
    // With one target per group, the number of rows equals the number of groups read. For the
    // group limit to show, it must not be larger than the limit on targets.
    for (int g = 0; g < n; ++g) kleine.push_back({{"k", "alle"}, {"ziele", {projekt(g, "G")}}});
    EXPECT_EQ(KartenBau::ziele(Json{{"gruppen", kleine}}, {}, 3).alle.size(),
              KartenBau::kGruppenHoechstens);
}

struct HinweisFall {
    const char* name;
    Json hinweis;
    std::optional<std::pair<std::string, std::string>> titelText;
};

class HinweisKarte : public testing::TestWithParam<HinweisFall> {};

// Button, display time and the empty lists are the same for every accepted hint, so they are
// checked here and not in the table. Comparing an optional with a plain value also fails when the
// optional is empty.
TEST_P(HinweisKarte, Card) {
    auto k = KartenBau::hinweis(GetParam().hinweis);
    ASSERT_EQ(k.has_value(), GetParam().titelText.has_value());
    if (!k) return;
    EXPECT_EQ(k->art, KartenInhalt::Art::hinweis);
    EXPECT_EQ(k->titel, GetParam().titelText->first);
    EXPECT_EQ(k->text, GetParam().titelText->second);
    EXPECT_EQ(k->knopf, (KartenTaste{"Ändern", {{"art", "aendern"}}}));
    EXPECT_EQ(k->sekunden, 6.0);
    EXPECT_FALSE(k->parkenNach);
    EXPECT_TRUE(k->zeilen.empty() && k->suche.empty() && k->mehr.empty() && k->fuss.empty());
}

// Only the kind "wechsel" gives the "Jetzt auf" title; a hint without a kind is worded as a
// reminder. Mistyped minutes count as 0 and do not cost the card, but a name that is missing,
// empty or not text does, because the title is built around it.
INSTANTIATE_TEST_SUITE_P(
    KartenBau, HinweisKarte,
    testing::Values(
        HinweisFall{"Wechsel", {{"art", "wechsel"}, {"ziel", {{"name", "Umbau"}}}},
                    std::pair<std::string, std::string>{"Jetzt auf „Umbau“", "Die Viza läuft jetzt hierauf"}},
        HinweisFall{"Erinnerung", {{"art", "weiter"}, {"minuten", 65}, {"ziel", {{"name", "Umbau"}}}},
                    std::pair<std::string, std::string>{"Weiter auf „Umbau“", "1 h 05 · Viza wird weiter gebucht"}},
        HinweisFall{"MinutesMistyped", {{"minuten", "65"}, {"ziel", {{"name", "Umbau"}}}},
                    std::pair<std::string, std::string>{"Weiter auf „Umbau“", "0 Min. · Viza wird weiter gebucht"}},
        HinweisFall{"EmptyName", {{"art", "wechsel"}, {"ziel", {{"name", ""}}}}, std::nullopt},
        HinweisFall{"NameNotText", {{"ziel", {{"name", 3}}}}, std::nullopt},
        HinweisFall{"NoTarget", {{"art", "wechsel"}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KartenBau, WarningCard) {
    // Null as the first argument is enough for a complete card. The time is inserted as the caller
    // formatted it, and neither `sekunden` nor `parkenNach` is set, unlike the 6 seconds of a
    // hint.
    auto k = KartenBau::warnung(Json(), "3. Januar, 09:15 Uhr");
    EXPECT_EQ(k.art, KartenInhalt::Art::warnung);
    EXPECT_EQ(k.titel, "Deine Viza wird gerade nicht aufgezeichnet");
    EXPECT_EQ(k.text, "Seit 3. Januar, 09:15 Uhr. Bitte Rechner neu starten. Hilft das nicht, melde dich im Team-Chat.");
    EXPECT_EQ(k.knopf, (KartenTaste{"Verstanden", {{"art", "ok"}}}));
    EXPECT_FALSE(k.sekunden);
    EXPECT_FALSE(k.parkenNach);
}

TEST(KartenBau, Durations) {
    // The values sit on both sides of each change of form. 65 is one hour and 5 left over, padded
    // to "1 h 05"; 120 leaves nothing, so the minutes are omitted; 1500 is 25 hours and is not
    // turned into days.
    const std::vector<std::pair<long long, std::string>> faelle = {
        {0, "0 Min."}, {45, "45 Min."}, {59, "59 Min."}, {60, "1 h"}, {61, "1 h 01"},
        {65, "1 h 05"}, {120, "2 h"}, {135, "2 h 15"}, {1500, "25 h"}};
    for (const auto& [minuten, text] : faelle) EXPECT_EQ(KartenBau::dauer(minuten), text) << minuten;
}

// The same cards under an English desktop: the texts around the server's names.
TEST(KartenBau, CardsInEnglish) {
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before any card is built.
    test::Sprachwahl englisch({"en"});
    auto w = KartenBau::warnung(Json(), "3 January, 09:15");
    EXPECT_EQ(w.titel, "Your Viza is not being recorded right now");
    EXPECT_EQ(w.text, "Since 3 January, 09:15. Please restart the computer. If that does not help, "
                      "get in touch in the team chat.");
    EXPECT_EQ(w.knopf, (KartenTaste{"Got it", {{"art", "ok"}}}));
    auto h = KartenBau::hinweis({{"art", "weiter"}, {"minuten", 45}, {"ziel", {{"name", "Umbau"}}}});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->titel, "Still on “Umbau”");
    EXPECT_EQ(h->text, "45 min · Viza is still being booked");
    // Only the form below one hour changes with the language, "45 min" against "45 Min."; from an
    // hour upwards both read the same.
    EXPECT_EQ(KartenBau::dauer(65), "1 h 05");
}

// "beides" lets both kinds through, "wechsel" only a hint of that very kind, so a null hint is
// refused there. Any other mode tested here blocks the hint, which makes an unknown setting act
// like "aus".
TEST(KartenBau, HintModes) {
    const Json wechsel = {{"art", "wechsel"}}, erinnerung = {{"art", "weiter"}};
    EXPECT_TRUE(KartenBau::erlaubt(wechsel, "beides"));
    EXPECT_TRUE(KartenBau::erlaubt(erinnerung, "beides"));
    EXPECT_TRUE(KartenBau::erlaubt(wechsel, "wechsel"));
    EXPECT_FALSE(KartenBau::erlaubt(erinnerung, "wechsel"));
    EXPECT_FALSE(KartenBau::erlaubt(Json(), "wechsel"));
    EXPECT_FALSE(KartenBau::erlaubt(wechsel, "aus"));
    EXPECT_FALSE(KartenBau::erlaubt(wechsel, ""));
}

}  // namespace
}  // namespace orda
