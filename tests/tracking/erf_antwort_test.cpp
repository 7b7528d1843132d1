/*
 * Takes a question from loading to its answer through card, chooser and notification, and checks
 * the requests, alerts, cards and notes that come out. A test usually feeds state in with laden,
 * hands over the target list with ziele, picks a row or footer button or calls erf directly, and
 * then replies to the pending request through h.http. Replies are given by hand, so the order of
 * these calls decides which response arrives first, and several tests depend on that. Loading
 * flags, the loaded state and recorded requests live in the shared fixture object h and last for
 * the whole test, so steps that repeat a scenario reset them in between.
 */
#include "tracking/erf_fixture.h"

namespace orda {
namespace {

using test::ErfTest;

// The helpers find rows and footer buttons by their visible text and turn that into the index
// klick takes. A failed ASSERT inside a helper leaves only the helper, not the test that called
// it, so later failures in the same test may just follow from the first one.
class Antwort : public ErfTest {
protected:
    void SetUp() override {
        ErfTest::SetUp();
        innen(h.status()).nativeNotes = true;
    }
    // A question card on screen for question `id`.
    void frageKarte(long long id, Json optionen = kOptionen) {
        // Loading the state alone shows no card: it opens once the target list has been answered,
        // so both calls are needed, in this order.
        laden(Json{{"frage", frage(id, std::move(optionen))}});
        ziele();
        ASSERT_EQ(innen(h.erf()).karteFrage, id);
    }
    void zeileWaehlen(const std::string& title) {
        auto rows = zeilen();
        auto it = std::find(rows.begin(), rows.end(), title);
        // Must come before the subtraction below, because a missing title would otherwise become
        // an index one past the last row.
        ASSERT_NE(it, rows.end()) << title;
        klick(CardControl::row, static_cast<size_t>(it - rows.begin()));
    }
    void fussWaehlen(const std::string& label) {
        ASSERT_NE(karte(), nullptr);
        const auto& f = karte()->full.footer;
        auto it = std::find(f.begin(), f.end(), label);
        ASSERT_NE(it, f.end()) << label;
        klick(CardControl::footer, static_cast<size_t>(it - f.begin()));
    }
    // Joins both parts of each alert, so that one comparison checks the wording and the number of
    // alerts together.
    std::vector<std::string> alertTexte() const {
        std::vector<std::string> out;
        for (const auto& a : h.alerts.shown) out.push_back(a.message + " / " + a.informative);
        return out;
    }
};

TEST_F(Antwort, CardRowIsSentWithQuestionAndChannelThenReloads) {
    frageKarte(7);
    zeileWaehlen("Kunde A");
    // The card lets go of the question on the click itself, before the server has replied.
    EXPECT_FALSE(innen(h.erf()).karteFrage);
    ASSERT_EQ(offen("erfassung/antwort"), 1u);
    EXPECT_EQ(h.http.find("erfassung/antwort")->method, "POST");
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "ziel"},
                    {"ziel", {{"art", "projekt"}, {"id", 12}, {"name", "Kunde A"}}},
                    {"frage_id", 7},
                    {"kanal", "app"}}));
    h.http.answer("erfassung/antwort", 200, R"({"ok":true})");
    // Only the reply takes back the notification of this question and starts both reloads, the
    // state and the day.
    EXPECT_EQ(h.notes.removed, (std::vector<std::string>{"frage-7"}));
    EXPECT_EQ(offen("erfassung/zustand"), 1u);
    EXPECT_EQ(offen("fokus/tag"), 1u);
}

// The id argument and the fixed channel win over keys of the same name in the value: frage_id 1
// becomes 7 and web becomes app, while an passes through untouched.
TEST_F(Antwort, AnswerKeysReplaceTheValuesKeys) {
    h.erf().erfAntwort(7, Json{{"art", "x"}, {"frage_id", 1}, {"kanal", "web"}, {"an", true}});
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "x"}, {"frage_id", 7}, {"kanal", "app"}, {"an", true}}));
}

TEST_F(Antwort, CardOfAQuestionThatChangedMeanwhileIsNeverShown) {
    laden(Json{{"frage", frage(7, kOptionen)}});
    laden(Json{{"frage", frage(8, kOptionen)}});
    ziele();  // the list for question 7 arrives late
    EXPECT_EQ(h.cards.opened, 0);
    // A failed target load does not hold the card back; it only leaves the search list empty.
    ziele(500, Json::object());  // question 8 gets its card, without targets
    EXPECT_EQ(h.cards.opened, 1);
    EXPECT_EQ(innen(h.erf()).karteFrage, 8);
    EXPECT_TRUE(h.karte().inhalt()->suche.empty());
}

TEST_F(Antwort, MoreOpensTheQuestionElsewhereAndSendsNothing) {
    // The expected route for each case: a script in the web view if it already shows the app, else
    // the browser, else the chooser.
    struct Case {
        const char* name;
        std::string shown;  // page in the web view
        bool browserTakes;
        std::vector<std::string> opened;
        bool script, chooser;
    };
    // In own_page the browser would accept the address but is not asked, so the web view comes
    // first. In no_browser the address is still recorded as opened, because the attempt is made
    // and refused before the chooser appears.
    const std::vector<Case> cases = {
        {"own_page", "http://h/app#/aufgaben", true, {}, true, false},
        {"other_page", "https://fremd.example/", true, {"http://h/app#/frage"}, false, false},
        {"no_browser", "", false, {"http://h/app#/frage"}, false, true},
    };
    innen(h.fenster()).web = h.application.createWebView({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round presents question 7 afresh, so the traces of the round before, both in the
        // recorders and in erf, have to go first.
        h.web().url = c.shown;
        h.web().scripts.clear();
        h.workspace.opened.clear();
        h.workspace.acceptUrls = c.browserTakes;
        h.chooser.shown.clear();
        innen(h.erf()).erfGezeigt.clear();
        innen(h.erf()).erfLaedt = false;
        frageKarte(7);
        fussWaehlen("Mehr …");
        EXPECT_EQ(h.workspace.opened, c.opened);
        EXPECT_EQ(!h.web().scripts.empty(), c.script);
        // The script prefers the page's own nfOeffnen and falls back to changing the hash; errors
        // in the page are swallowed.
        if (c.script)
            EXPECT_EQ(h.web().scripts.back(),
                      "try{if(typeof nfOeffnen==='function'){nfOeffnen()}else{location.hash='#/"
                      "frage'}}catch(e){}");
        EXPECT_EQ(h.chooser.shown.size(), c.chooser ? 1u : 0u);
        EXPECT_EQ(offen("erfassung/antwort"), 0u);
        // With the state emptied, erfZeigen runs without a question, so this round's question is
        // not carried into the next.
        innen(h.erf()).erfZustand.reset();
        h.erf().erfZeigen();
    }
}

// An address without a path gets /app appended, while one that has a path keeps it: /quellhof/
// leads to /quellhof/#/frage.
TEST_F(Antwort, AddressPathForTheBrowser) {
    h.configure(R"({"url":"http://h:8800","user":"u","password":"p"})");
    h.erf().erfDialogOeffnen(7);
    h.configure(R"({"url":"http://h:8800/quellhof/","user":"u","password":"p"})");
    h.erf().erfDialogOeffnen(7);
    EXPECT_EQ(h.workspace.opened,
              (std::vector<std::string>{"http://h:8800/app#/frage",
                                        "http://h:8800/quellhof/#/frage"}));
}

TEST_F(Antwort, RefusedAnswersAreReported) {
    // The alert quotes the server's error text if the body has one. Otherwise it names the status,
    // as with the HTML body of the 502, and status 0 is worded as no connection.
    struct Case {
        int status;
        const char* body;
        const char* alert;
    };
    for (const Case& c : {Case{500, R"({"error":"Kaputt."})", "Antworten hat nicht geklappt / Kaputt."},
                          Case{502, "<html>", "Antworten hat nicht geklappt / Der Server antwortet mit 502."},
                          Case{0, "", "Antworten hat nicht geklappt / Der Server antwortet mit keiner Verbindung."}}) {
        h.alerts.shown.clear();
        h.erf().erfAntwort(7, Json{{"art", "privat"}});
        h.http.answer("erfassung/antwort", c.status, c.body);
        EXPECT_EQ(alertTexte(), std::vector<std::string>{c.alert});
        h.http.clear();
        // Clearing the requests drops them without a reply, so the loading flags are lowered by
        // hand; the reload expected after the 409 below needs erfLaedt to be free.
        innen(h.erf()).erfLaedt = innen(h.fokus()).fokusLaedt = false;
    }
    // A 409 that is no missing target reloads quietly.
    h.alerts.shown.clear();
    h.erf().erfAntwort(7, Json{{"art", "privat"}});
    h.http.answer("erfassung/antwort", 409, R"({"error":"Diese Frage ist schon beantwortet."})");
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_EQ(offen("erfassung/zustand"), 1u);
}

// Only the error text "ziel" turns a 409 into a choice of target. The path is: refused answer,
// target list, card, booking of the task, then the same answer once more.
TEST_F(Antwort, MissingTargetIsChosenThenTheAnswerGoesAgain) {
    const Json todo = {{"art", "todo"}, {"task_id", 45}};
    h.erf().erfAntwort(7, todo);
    h.http.answer("erfassung/antwort", 409, R"({"error":"ziel"})");
    // No reload starts here, since the answer is still waiting for its target.
    EXPECT_EQ(offen("erfassung/zustand"), 0u);
    ziele();
    ASSERT_NE(karte(), nullptr);
    EXPECT_EQ(karte()->full.title, "Worauf wird dieses To-do gebucht?");
    EXPECT_EQ(zeilen(), std::vector<std::string>{"Kunde A"});  // the suggestion
    // The rows offer just the one suggestion, while all four targets can be reached through the
    // search.
    EXPECT_EQ(h.karte().inhalt()->suche.size(), 4u);
    EXPECT_EQ(h.karte().inhalt()->parkenNach, 60);
    zeileWaehlen("Kunde A");
    // The booking joins the task_id of the refused answer with the id of the chosen row, 45 and
    // 12. The answer is repeated only after this request succeeds.
    EXPECT_EQ(gesendet("buchung/task"), (Json{{"task_id", 45}, {"art", "projekt"}, {"ziel_id", 12}}));
    h.http.answer("buchung/task", 200, "{}");
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"art", "todo"}, {"task_id", 45}, {"frage_id", 7}, {"kanal", "app"}}));
}

// Three ways in which the choice ends without the answer being sent again: cancelling, a failed
// booking and an empty target list.
TEST_F(Antwort, MissingTargetCancelledOrNotSaved) {
    const Json todo = {{"art", "todo"}, {"task_id", 45}};
    h.erf().erfAntwort(7, todo);
    h.http.answer("erfassung/antwort", 409, R"({"error":"ziel"})");
    ziele();
    fussWaehlen("Abbrechen");
    // Checks every pending request, so cancelling must not start a reload either.
    EXPECT_EQ(h.http.pending().size(), 0u);

    h.erf().erfAntwort(7, todo);
    h.http.answer("erfassung/antwort", 409, R"({"error":"ziel"})");
    ziele();
    zeileWaehlen("Kunde A");
    h.http.answer("buchung/task", 500, R"({"error":"Nein."})");
    // The list holds exactly one alert, which also shows that neither the 409 replies nor the
    // cancelling before raised one.
    EXPECT_EQ(alertTexte(), std::vector<std::string>{"Ziel speichern hat nicht geklappt / Nein."});
    EXPECT_EQ(offen("erfassung/antwort"), 0u);

    // No targets at all: the main window comes forward and nothing is sent.
    h.erf().erfAntwort(7, todo);
    h.http.answer("erfassung/antwort", 409, R"({"error":"ziel"})");
    innen(h.fenster()).web = h.application.createWebView({});
    // The window takes the web view by reference, so the view has to be created first.
    innen(h.fenster()).window = h.application.createMainWindow({}, *innen(h.fenster()).web);
    ziele(200, Json::object());
    EXPECT_EQ(h.window().calls, std::vector<std::string>{"present"});
    EXPECT_EQ(offen("erfassung/antwort"), 0u);
}

// A vorschlag in the reply opens a second card, whose title is the suggestion's own question or
// "Immer so?" if it has none.
TEST_F(Antwort, RuleSuggestionCard) {
    h.erf().erfAntwort(7, Json{{"art", "ziel"}});
    h.http.answer("erfassung/antwort", 200,
                  R"({"vorschlag":{"id":55,"frage":"Immer „Kunde A“?"}})");
    ASSERT_NE(karte(), nullptr);
    EXPECT_EQ(karte()->full.title, "Immer „Kunde A“?");
    EXPECT_EQ(karte()->full.text, "Gilt nur für neue Viza. Rückgängig jederzeit.");
    EXPECT_EQ(karte()->full.footer, (std::vector<std::string>{"Immer so", "Nein"}));
    fussWaehlen("Immer so");
    // The id sent is that of the suggestion, 55, not that of the question, 7.
    EXPECT_EQ(gesendet("erfassung/regel"), (Json{{"id", 55}, {"an", true}}));

    // Left alone it closes after 20 seconds and sends nothing.
    h.http.clear();
    h.erf().erfAntwort(7, Json{{"art", "ziel"}});
    h.http.answer("erfassung/antwort", 200, R"({"vorschlag":{"id":56}})");
    EXPECT_EQ(karte()->full.title, "Immer so?");
    // The two steps stand on either side of the limit: still open at 19.9 seconds, closed at 20.1.
    h.scheduler.advance(19.9);
    EXPECT_TRUE(h.karte().offen());
    h.scheduler.advance(0.2);
    EXPECT_FALSE(h.karte().offen());
    EXPECT_EQ(offen("erfassung/regel"), 0u);
}

TEST_F(Antwort, PauseBookedAsWorkIsAnnounced) {
    h.erf().erfAntwort(7, Json{{"art", "weiter"}});
    h.http.answer("erfassung/antwort", 200, R"({"nachtrag":{"hinweis":"Als Arbeit gebucht."}})");
    ASSERT_EQ(h.notes.delivered.size(), 1u);
    // The note id ends in the question's id.
    EXPECT_EQ(h.notes.delivered[0].id, "nachtrag-hinweis-7");
    EXPECT_EQ(h.notes.delivered[0].title, "Pause als Arbeit eingetragen");
    EXPECT_EQ(h.notes.delivered[0].body, "Als Arbeit gebucht.");
    // An empty hint counts as none, so the number of delivered notes stays at 1.
    h.erf().erfAntwort(7, Json{{"art", "weiter"}});
    h.http.answer("erfassung/antwort", 200, R"({"nachtrag":{"hinweis":""}})");
    EXPECT_EQ(h.notes.delivered.size(), 1u);
}

TEST_F(Antwort, AbsenceTargetThenBackToTheQuestion) {
    Json optionen = kOptionen;
    // This kind of option is not an answer yet: its row first asks for a target, and nothing is
    // sent until one is chosen.
    optionen.push_back({{"label", "Zwischenzeit zuordnen …"}, {"art", "zwischenzeit"}});
    frageKarte(7, optionen);
    zeileWaehlen("Zwischenzeit zuordnen …");
    EXPECT_EQ(offen("erfassung/antwort"), 0u);
    ziele();
    EXPECT_EQ(karte()->full.title, "Woran hast du in der Zwischenzeit gearbeitet?");
    EXPECT_EQ(h.karte().inhalt()->parkenNach, 86400);
    zeileWaehlen("Kunde A");
    // Question and target go out together in a single request.
    EXPECT_EQ(gesendet("erfassung/antwort"),
              (Json{{"frage_id", 7}, {"kanal", "app"}, {"art", "zwischenzeit"},
                    {"ziel", {{"art", "projekt"}, {"id", 12}, {"name", "Kunde A"}}}}));
    h.http.answer("erfassung/antwort", 500, R"({"error":"Gerade nicht."})");
    // Here the server's error text becomes the title of a card.
    EXPECT_EQ(karte()->full.title, "Gerade nicht.");
    // Back: the question is presented again.
    laden(Json{{"frage", frage(7, optionen)}});
    ziele();
    EXPECT_EQ(innen(h.erf()).karteFrage, 7);

    // "Zurück" goes back without sending.
    zeileWaehlen("Zwischenzeit zuordnen …");
    ziele();
    fussWaehlen("Zurück");
    EXPECT_EQ(offen("erfassung/antwort"), 0u);
    // The question comes back by way of a fresh load of the state, which is the one request
    // expected here.
    EXPECT_EQ(offen("erfassung/zustand"), 1u);

    // No targets: the short message, nothing else.
    h.http.clear();
    // The reload started by "Zurück" was just dropped unanswered, so its flag is lowered by hand.
    innen(h.erf()).erfLaedt = false;
    h.erf().zwischenzeitWaehlen(7);
    ziele(500, Json::object());
    EXPECT_EQ(karte()->full.title, "Die Ziele lassen sich gerade nicht laden.");
    h.scheduler.advance(4.1);
    EXPECT_FALSE(h.karte().offen());
}

TEST_F(Antwort, ChooserChoicesAndButtons) {
    // Holds entries with gaps on purpose. The to-do without task_id and the department whose id is
    // the string "4" are left out, while a missing title or name only changes the label, to
    // "To-do" or an empty name.
    innen(h.erf()).erfZustand = Json::parse(R"({
        "frage": {"id": 7, "titel": "Was war das?"},
        "heute_todos": [{"task_id": 101, "titel": "Angebot"}, {"titel": "ohne id"}, {"task_id": 102}],
        "abteilungen": [{"id": 3, "name": "Vertrieb"}, {"id": "4"}, {"id": 5}]})");
    // The result is a button index followed by an entry index. Entries count only what is listed,
    // so {0, 1} means task 102, although it stands third in the state. "Später" ignores the entry,
    // and button 2 or -1 sends nothing.
    struct Case {
        ChooserResult result;
        Json sent;  // null: nothing
    };
    for (const Case& c :
         {Case{{0, 1}, Json{{"art", "todo"}, {"task_id", 102}, {"frage_id", 7}, {"kanal", "app"}}},
          Case{{0, 2},
               Json{{"art", "ziel"},
                    {"ziel", {{"art", "abteilung"}, {"id", 3}, {"name", "Vertrieb"}}},
                    {"frage_id", 7},
                    {"kanal", "app"}}},
          Case{{1, 0}, Json{{"art", "spaeter"}, {"frage_id", 7}, {"kanal", "app"}}},
          Case{{2, 0}, Json()}, Case{{-1, 0}, Json()}}) {
        // Needed in each round, or the body of an earlier case would be found where nothing is
        // expected.
        h.http.clear();
        h.chooser.answer = c.result;
        h.erf().erfAuswahl(7);
        EXPECT_EQ(gesendet("erfassung/antwort"), c.sent);
    }
    // Read r completely before the next erfAuswahl, which adds another request to shown.
    const ChooserRequest& r = h.chooser.shown.back();
    EXPECT_EQ(r.message, "Was war das?");
    EXPECT_EQ(r.informative, "Die Viza läuft ab jetzt darauf.");
    std::vector<std::string> eintraege;
    for (const auto& e : r.entries) eintraege.push_back((e.separatorBefore ? "--- " : "") + e.label);
    EXPECT_EQ(eintraege, (std::vector<std::string>{"Angebot", "To-do", "--- Abteilung: Vertrieb",
                                                   "Abteilung: ", "--- Privat"}));
    EXPECT_EQ(r.buttons, (std::vector<std::string>{"Übernehmen", "Später", "Abbrechen"}));

    // A number in place of the list is treated as no to-dos, and without a question the general
    // wording is used.
    innen(h.erf()).erfZustand = Json::parse(R"({"heute_todos": 3})");
    h.erf().erfAuswahl(7);
    EXPECT_EQ(h.chooser.shown.back().message, "Woran arbeitest du?");
    EXPECT_EQ(h.chooser.shown.back().informative,
              "Für heute ist nichts geplant. Plane To-dos in „Mein Tag“.");
    EXPECT_EQ(h.chooser.shown.back().entries.size(), 1u);
}

// One action on a notification. handled is the expected return value and says only that the id was
// recognised; it is true even where nothing is sent.
struct ActionCase {
    const char* name;
    const char* id;
    const char* action;
    bool handled;
    const char* sent;  // body sent to erfassung/antwort or erfassung/regel, "" for none
    bool dialog = false;
};

// Inherits the helpers of Antwort. Each parameter runs on a new fixture, so no resets are needed
// between cases.
class Mitteilung : public Antwort, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Mitteilung, Action) {
    const auto& c = GetParam();
    // Setting the state directly makes question 7 current without opening a card.
    innen(h.erf()).erfZustand = Json{{"frage", frage(7, kOptionen)}};
    EXPECT_EQ(h.erf().erfMitteilungAntwort(c.id, c.action), c.handled);
    // Looks for an answer first and then for a rule; null means that neither was sent.
    Json sent = gesendet("erfassung/antwort");
    if (sent.is_null()) sent = gesendet("erfassung/regel");
    // An empty string in sent has a zero first character and so stands for no request.
    EXPECT_EQ(sent, *c.sent ? Json::parse(c.sent) : Json());
    EXPECT_EQ(h.workspace.opened.size(), c.dialog ? 1u : 0u);
}

// "o" plus a number is an index into the options of the current question, of which there are
// three: o2 is the last, and o3, o-1 and ox are accepted but do nothing. For question 8, which is
// not current, o0 sends nothing, whereas "anderes" still opens the dialog. Ids with another prefix
// or a malformed number are not claimed and return false. The lambda turns name into the test's
// name, so names must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mitteilung,
    ::testing::Values(
        ActionCase{"third_option", "frage-7", "o2", true,
                   R"({"art":"spaeter","frage_id":7,"kanal":"app"})"},
        ActionCase{"first_option", "frage-7", "o0", true,
                   R"({"art":"todo","task_id":101,"frage_id":7,"kanal":"app"})"},
        ActionCase{"beyond_the_options", "frage-7", "o3", true, ""},
        ActionCase{"negative_index", "frage-7", "o-1", true, ""},
        ActionCase{"index_not_a_number", "frage-7", "ox", true, ""},
        ActionCase{"question_no_longer_current", "frage-8", "o0", true, ""},
        ActionCase{"other_for_a_gone_question", "frage-8", "anderes", true, "", true},
        ActionCase{"click", "frage-7", "default", true, "", true},
        ActionCase{"unknown_action", "frage-7", "weg", true, ""},
        ActionCase{"rule_yes", "regel-5", "ja", true, R"({"id":5,"an":true})"},
        ActionCase{"rule_no", "regel-5", "nein", true, R"({"id":5,"an":false})"},
        ActionCase{"rule_click", "regel-5", "default", true, ""},
        ActionCase{"hub_item", "hub-3", "default", false, ""},
        ActionCase{"question_id_not_a_number", "frage-7x", "o0", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The card takes precedence: the server's mark alone does not produce a notification.
TEST_F(Antwort, AMarkedQuestionOnACardIsNotAlsoANotification) {
    Json f = frage(7, kOptionen);
    f["mitteilung"] = true;
    laden(Json{{"frage", f}});
    ziele();
    EXPECT_EQ(innen(h.erf()).karteFrage, 7);
    EXPECT_TRUE(h.notes.delivered.empty());
}

TEST_F(Antwort, QuestionsTheServerMarksComeAsNotificationsWithActions) {
    Json f = frage(7, kOptionen);
    f["mitteilung"] = true;
    f["text"] = "Du warst weg.";
    // Only where no card asks it: in menu-bar-only mode.
    laden(Json{{"frage", f}, {"nur_menueleiste", true}});
    // The same state arrives a second time, yet the question is announced only once.
    laden(Json{{"frage", f}, {"nur_menueleiste", true}});
    ASSERT_EQ(h.notes.delivered.size(), 1u);
    const Notification& n = h.notes.delivered[0];
    EXPECT_EQ(n.id, "frage-7");
    EXPECT_EQ(n.title, "Woran hast du gearbeitet?");
    EXPECT_EQ(n.body, "Du warst weg.");
    // The keys carry the option's index and match those that erfMitteilungAntwort reads; "anderes"
    // is added after the options.
    std::vector<std::string> actions;
    for (const auto& a : n.actions) actions.push_back(a.key + "=" + a.label);
    EXPECT_EQ(actions, (std::vector<std::string>{"o0=Weiter: Angebot schreiben", "o1=Kunde A",
                                                 "o2=Später", "anderes=Anderes …"}));
    // The answer from the notification removes it.
    h.notes.respond = nullptr;
    // Here the response comes in through the status object, with the note's id and the action key;
    // o1 is the option "Kunde A".
    h.status().notificationResponse("frage-7", "o1");
    h.http.answer("erfassung/antwort", 200, "{}");
    EXPECT_EQ(h.notes.removed, std::vector<std::string>{"frage-7"});
}

}  // namespace
}  // namespace orda
