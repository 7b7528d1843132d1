/*
 * Plays capture states into the app and checks which card comes up, what it says and what is sent
 * to the server. A state goes through the warning first and reaches the hint only if no warning
 * takes the screen. Pressing "Ändern" on a hint loads the targets, and a choice there is posted
 * and confirmed by a short card. Time, HTTP, windows and stored numbers come from the harness, so
 * a test has to advance the clock, answer requests and finish animations itself. What was already
 * shown is remembered between dispatches, so the order of calls and the ids matter.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::FakeCardWindow;
using test::Harness;

// The same target stands in the list of targets below, which lets the tests check that the current
// one is left out of the rows.
const Json kZiel = {{"art", "projekt"}, {"id", 12}, {"name", "Kunde A"}};

Json hinweis(long long id, const char* art = "wechsel") {
    return {{"id", id}, {"art", art}, {"minuten", 25}, {"seit", 1'799'999'100}, {"ziel", kZiel}};
}

// Each group plays a part: "heute" and "zuletzt" feed the rows of the target card, while "Bäckerei
// Korn" under "alle" can be reached through the search only.
const char* kZieleListe = R"({"gruppen":[
    {"k":"heute","ziele":[{"art":"projekt","id":12,"name":"Kunde A"},
                          {"art":"projekt","id":13,"name":"Website-Relaunch"}]},
    {"k":"zuletzt","ziele":[{"art":"lead","id":21,"name":"Anfrage Stadtwerke"}]},
    {"k":"alle","ziele":[{"art":"kunde","id":31,"name":"Bäckerei Korn"}]}]})";

class Hinweise : public ::testing::Test {
protected:
    // With "beides" both kinds of hint pass the filter. Tests that need another mode set it
    // themselves.
    void SetUp() override { modus("beides"); }
    void modus(const std::string& m) {
        h.configure(Json{{"url", "http://h/app"}, {"user", "u"}, {"password", "p"}, {"hinweise", m}}
                        .dump());
    }
    // The dispatch order of the capture state: a warning owns the screen, else the hint.
    bool verteilen(const Json& zustand) {
        // The state is put straight into the internals, without a request. True means a warning
        // holds the screen, newly shown or still up; the hint is then not even tried and so not
        // marked as shown.
        innen(h.erf()).erfZustand = zustand;
        if (h.erf().warnungZeigen()) return true;
        h.erf().hinweisZeigen();
        return false;
    }
    const std::optional<KartenInhalt>& karte() const { return h.karte().inhalt(); }
    // An empty title stands for no card, so a comparison fails plainly instead of reading an empty
    // optional.
    std::string titel() const { return karte() ? karte()->titel : ""; }
    // Call this only once a card has been opened, since the pointer is used unchecked.
    FakeCardWindow& fenster() { return *h.cards.current(); }
    // The order matters: the elapsed time starts the closing of a card, and finishing the
    // animations completes it.
    void ablaufen(double seconds) {
        h.scheduler.advance(seconds);
        h.cards.finishAnimations();
    }
    Harness h;
};

// --- warnings

TEST_F(Hinweise, WarningShownUntilAcknowledgedOnce) {
    // The number of the last acknowledged warning is stored. Warning 3 equals it and stays silent,
    // while warning 4 below is a new one.
    h.prefs.setNumber("messwarnung", 3);
    const Json drei = {{"messfehler", {{"warnung", 3}, {"seit", 1'799'999'400}}},
                       {"hinweis", hinweis(1)}};
    EXPECT_FALSE(verteilen(drei));
    EXPECT_EQ(titel(), "Jetzt auf „Kunde A“");  // the hint, as the warning was acknowledged
    h.karte().schliessen();
    h.cards.finishAnimations();

    Json vier = drei;
    vier["messfehler"]["warnung"] = 4;
    EXPECT_TRUE(verteilen(vier));
    ASSERT_TRUE(karte());
    EXPECT_EQ(karte()->art, KartenInhalt::Art::warnung);
    EXPECT_EQ(fenster().title, "Orda Viza: Deine Viza wird gerade nicht aufgezeichnet");

    // Day, German month and time of the start, in the local zone.
    const std::time_t seit = 1'799'999'400;
    // The expected text is worked out in the local zone of the machine, so the test does not
    // depend on where it runs. tm_mon counts from 0, which fits the index into the month names.
    std::tm t{};
    localtime_r(&seit, &t);
    const char* monate[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                            "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // "HH:MM" and the terminating zero need six bytes.
    char uhr[8];
    std::strftime(uhr, sizeof uhr, "%H:%M", &t);
    EXPECT_EQ(karte()->text, "Seit " + std::to_string(t.tm_mday) + ". " + monate[t.tm_mon] +
                                 ", " + uhr +
                                 " Uhr. Bitte Rechner neu starten. Hilft das nicht, melde dich "
                                 "im Team-Chat.");

    // While it is up, nothing else comes, and it is not shown twice.
    const int opened = h.cards.opened;
    // A new hint arrives under the open warning. The last shown id has to stay 1, or hint 2 would
    // be lost once the warning is gone.
    vier["hinweis"] = hinweis(2);
    EXPECT_TRUE(verteilen(vier));
    EXPECT_EQ(h.cards.opened, opened);
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 1);

    // The button is what stores the number 4. The same state dispatched again then lets hint 2
    // through.
    fenster().click(CardControl::mainButton);  // "Verstanden"
    h.cards.finishAnimations();
    EXPECT_EQ(h.prefs.number("messwarnung"), 4);
    EXPECT_FALSE(verteilen(vier));
    EXPECT_EQ(titel(), "Jetzt auf „Kunde A“");  // now the waiting hint
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 2);
}

TEST_F(Hinweise, WarningClosesWhenTheFailureEndsAndReturnsWhenDismissed) {
    const Json an = {{"messfehler", {{"warnung", 1}}}};
    EXPECT_TRUE(verteilen(an));
    // Without "seit" the card says now.
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(h.scheduler.now());
    std::tm t{};
    localtime_r(&jetzt, &t);
    char uhr[8];
    std::strftime(uhr, sizeof uhr, "%H:%M", &t);
    EXPECT_NE(karte()->text.find(std::string(", ") + uhr + " Uhr."), std::string::npos);

    // A state without "messfehler" takes the card down. That is no acknowledgement, so no number
    // may be stored and the same warning 1 can come back.
    EXPECT_FALSE(verteilen(Json::object()));
    h.cards.finishAnimations();
    EXPECT_FALSE(h.karte().offen());
    EXPECT_FALSE(h.prefs.number("messwarnung"));

    // Swiped away without an answer: nothing stored, back at the next dispatch.
    EXPECT_TRUE(verteilen(an));
    fenster().swipe();
    h.cards.finishAnimations();
    EXPECT_FALSE(h.karte().offen());
    EXPECT_FALSE(h.prefs.number("messwarnung"));
    EXPECT_TRUE(verteilen(an));
    EXPECT_TRUE(h.karte().offen());
}

TEST_F(Hinweise, WarningsThatAreNone) {
    // Only a positive integer counts as a warning. The string "4" and 4.0, which the parser keeps
    // as a floating-point number, are refused like a missing number or a value that is no object.
    for (const char* messfehler :
         {R"({"warnung":0})", R"({"warnung":-2})", R"({"warnung":"4"})", R"({"warnung":4.0})",
          R"({"seit":1799999400})", R"(4)", R"(null)"}) {
        SCOPED_TRACE(messfehler);
        EXPECT_FALSE(verteilen(Json{{"messfehler", Json::parse(messfehler)}}));
        EXPECT_FALSE(h.karte().offen());
    }
    EXPECT_FALSE(verteilen(Json::object()));
}

TEST_F(Hinweise, WarningDisplacesAQuestionCardWhichIsAskedAgainLater) {
    // Sets up question 7 as both on screen and already asked. When the warning pushes it away, 7
    // has to leave the set of asked questions, otherwise it would not be asked again.
    innen(h.erf()).karteFrage = 7;
    innen(h.erf()).erfGezeigt = {7};
    h.erf().meldenKurz("Frage");  // stands in for the question card
    EXPECT_TRUE(verteilen(Json{{"messfehler", {{"warnung", 2}}}}));
    EXPECT_TRUE(innen(h.erf()).erfGezeigt.empty());
    EXPECT_EQ(karte()->art, KartenInhalt::Art::warnung);
}

// --- hints

TEST_F(Hinweise, EachHintOnceAndItClosesByItself) {
    verteilen(Json{{"hinweis", hinweis(5)}});
    EXPECT_EQ(titel(), "Jetzt auf „Kunde A“");
    EXPECT_EQ(karte()->text, "Die Viza läuft jetzt hierauf");
    EXPECT_EQ(fenster().full.mainButton, std::optional<std::string>("Ändern"));
    // The two steps enclose the closing time: still open after 5.9 seconds, closed after 6.1.
    ablaufen(5.9);
    EXPECT_TRUE(h.karte().offen());
    ablaufen(0.2);
    EXPECT_FALSE(h.karte().offen());

    const int opened = h.cards.opened;
    // The same id a second time opens no window, although the screen is free.
    verteilen(Json{{"hinweis", hinweis(5)}});
    EXPECT_EQ(h.cards.opened, opened);

    // The kind picks the wording: "wechsel" says "Jetzt auf", "erinnerung" says "Weiter auf" and
    // adds the 25 minutes of the hint.
    verteilen(Json{{"hinweis", hinweis(6, "erinnerung")}});
    EXPECT_EQ(titel(), "Weiter auf „Kunde A“");
    EXPECT_EQ(karte()->text, "25 Min. · Viza wird weiter gebucht");
}

TEST_F(Hinweise, AHintWaitsForTheCardOnScreen) {
    h.erf().meldenKurz("Eine andere Karte");
    verteilen(Json{{"hinweis", hinweis(3)}});
    EXPECT_EQ(titel(), "Eine andere Karte");
    // The id is marked only when the hint gets its turn. It stays 0 while another card is up, so
    // the same hint can be shown once that card has closed after 4 seconds.
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 0);
    ablaufen(4);
    EXPECT_FALSE(h.karte().offen());
    verteilen(Json{{"hinweis", hinweis(3)}});
    EXPECT_EQ(titel(), "Jetzt auf „Kunde A“");
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 3);
}

TEST_F(Hinweise, ModeFiltersForGood) {
    struct Case {
        const char* modus;
        const char* art;
        bool karte;
    };
    // "wechsel" lets changes through but no reminders, "aus" lets nothing through, and an unknown
    // mode behaves like "aus" rather than like the default.
    const Case cases[] = {
        {"wechsel", "erinnerung", false}, {"wechsel", "wechsel", true},
        {"aus", "wechsel", false},        {"beides", "erinnerung", true},
        {"unbekannt", "wechsel", false},
    };
    long long id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.modus) + " " + c.art);
        modus(c.modus);
        // Every case takes a fresh id, 11 to 15, because a hint with the id of the last one would
        // be skipped whatever the mode.
        verteilen(Json{{"hinweis", hinweis(++id, c.art)}});
        EXPECT_EQ(h.karte().offen(), c.karte);
        EXPECT_EQ(innen(h.erf()).hinweisGezeigt, id);
        h.karte().schliessen();
        h.cards.finishAnimations();
        // Skipped by the mode counts as handled: not shown later in another mode either.
        modus("beides");
        // The same id under "beides", which would let it through. It stays silent because it was
        // marked above, with or without a card.
        verteilen(Json{{"hinweis", hinweis(id, c.art)}});
        EXPECT_FALSE(h.karte().offen());
    }
}

TEST_F(Hinweise, HintsWithoutCardOrId) {
    Json ohneName = hinweis(20);
    // Without a name there is nothing to put on the card, but the id itself is valid and is
    // marked.
    ohneName["ziel"]["name"] = "";
    verteilen(Json{{"hinweis", ohneName}});
    EXPECT_FALSE(h.karte().offen());
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 20);  // handled all the same

    // An id that is a string, a fraction or missing, and a hint that is no object, are ignored
    // altogether: no card, and the last shown id remains 20.
    for (const char* bad : {R"({"id":"21","ziel":{"name":"X"}})", R"({"id":21.5,"ziel":{"name":"X"}})",
                            R"({"ziel":{"name":"X"}})", R"([1])"}) {
        verteilen(Json{{"hinweis", Json::parse(bad)}});
        EXPECT_FALSE(h.karte().offen()) << bad;
    }
    EXPECT_EQ(innen(h.erf()).hinweisGezeigt, 20);
}

// --- changing the target

class Aendern : public Hinweise {
protected:
    // Shows the hint and presses "Ändern".
    void aendern(const Json& h1) {
        // Needs a free screen and an id other than the last one; otherwise no hint comes up and
        // the click has no button to hit.
        verteilen(Json{{"hinweis", h1}});
        fenster().click(CardControl::mainButton);
        h.cards.finishAnimations();
    }
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void zieleDa() { ASSERT_TRUE(h.http.answer("/buchung/ziele", 200, kZieleListe)); }
};

TEST_F(Aendern, TargetCardAndBookingToANewTarget) {
    aendern(hinweis(1));
    // The press alone sends this request. The target card cannot appear before the list has been
    // answered.
    const auto* get = h.http.find("/api/hub/x/buchung/ziele");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->method, "GET");
    zieleDa();
    ASSERT_TRUE(karte());
    EXPECT_EQ(karte()->art, KartenInhalt::Art::ziel);
    EXPECT_EQ(titel(), "Worauf soll die Viza laufen?");
    const std::time_t seit = 1'799'999'100;
    std::tm t{};
    localtime_r(&seit, &t);
    char uhr[8];
    std::strftime(uhr, sizeof uhr, "%H:%M", &t);
    EXPECT_EQ(karte()->text, std::string("Gilt ab ") + uhr + ", statt „Kunde A“");
    std::vector<std::string> zeilen, suche;
    for (const auto& z : karte()->zeilen) zeilen.push_back(z.titel);
    for (const auto& z : karte()->suche) suche.push_back(z.titel);
    // The current target is not offered; search finds everything.
    EXPECT_EQ(zeilen, (std::vector<std::string>{"Website-Relaunch", "Anfrage Stadtwerke"}));
    EXPECT_EQ(suche, (std::vector<std::string>{"Kunde A", "Website-Relaunch",
                                               "Anfrage Stadtwerke", "Bäckerei Korn"}));
    EXPECT_TRUE(karte()->mehr.empty());
    // The position is what the clicks in the tests below use: footer 0 is private, footer 1
    // cancels.
    EXPECT_EQ(fenster().full.footer, (std::vector<std::string>{"Ab jetzt privat", "Abbrechen"}));
    EXPECT_FALSE(karte()->knopf);
    EXPECT_EQ(karte()->sekunden, 60);

    // Rows count from 0 without the current target, so row 1 is "Anfrage Stadtwerke", the lead
    // with id 21.
    fenster().click(CardControl::row, 1);
    h.cards.finishAnimations();
    const auto* post = h.http.find("/api/hub/x/erfassung/ziel");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->method, "POST");
    // Parsed on both sides, so the order of the keys does not matter. "ab" is the "seit" of the
    // hint, which books the change back to the start and not to the moment of the click.
    EXPECT_EQ(Json::parse(post->body.value_or("")),
              Json::parse(R"({"art":"lead","id":21,"name":"Anfrage Stadtwerke","ab":1799999100})"));
    ASSERT_TRUE(h.http.answer("/erfassung/ziel", 200, R"({"ok":true})"));
    EXPECT_EQ(titel(), "Jetzt auf „Anfrage Stadtwerke“");
    EXPECT_EQ(karte()->art, KartenInhalt::Art::hinweis);
    EXPECT_TRUE(karte()->zeilen.empty());
    EXPECT_FALSE(karte()->knopf);
    EXPECT_EQ(karte()->sekunden, 4);
    // Then the to-do list is loaded again.
    EXPECT_TRUE(h.http.find("/fokus/tag"));
    ablaufen(4);
    EXPECT_FALSE(h.karte().offen());
}

TEST_F(Aendern, PrivateFromNowOnAndItsFailures) {
    struct Case {
        int status;
        const char* body;
        const char* karte;
    };
    // A message in the answer's "error" is shown as it is. With an empty body, be the status 500
    // or 0, the general text takes its place.
    const Case cases[] = {
        {200, "{}", "Privat ab jetzt"},
        {409, R"({"error":"Schon privat."})", "Schon privat."},
        {500, "", "Das hat nicht geklappt. Bitte noch einmal versuchen."},
        {0, "", "Das hat nicht geklappt. Bitte noch einmal versuchen."},
    };
    long long id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.karte);
        aendern(hinweis(++id));
        zieleDa();
        fenster().click(CardControl::footer, 0);
        h.cards.finishAnimations();
        const auto* post = h.http.find("/erfassung/privat");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->body, std::optional<std::string>(R"({"an":true})"));
        ASSERT_TRUE(h.http.answer("/erfassung/privat", c.status, c.body));
        EXPECT_EQ(titel(), c.karte);
        h.karte().schliessen();
        h.cards.finishAnimations();
        // The next round searches by path again and must find its own request, not the one from
        // this round. Dropped requests get no answer any more, so the loading flag of the to-do
        // list is reset by hand.
        h.http.clear();
        innen(h.fokus()).fokusLaedt = false;
    }
}

TEST_F(Aendern, NothingIsSentWithoutAChoice) {
    // "Abbrechen", and the 60 seconds running out.
    aendern(hinweis(1));
    zieleDa();
    fenster().click(CardControl::footer, 1);
    h.cards.finishAnimations();
    aendern(hinweis(2));
    zieleDa();
    // Running out of time must act like "Abbrechen": the card closes and no booking is sent.
    ablaufen(60);
    EXPECT_FALSE(h.karte().offen());
    EXPECT_TRUE(h.http.pending().empty());
}

TEST_F(Aendern, WithoutTheTargetListAShortCard) {
    // A status of 200 is not enough, as "[]" is no object with groups. The ids become 501, 201 and
    // 1, so a hint counts as new when its id differs from the last one, even if it is smaller.
    for (auto [status, body] : {std::pair{500, "{}"}, std::pair{200, "[]"}, std::pair{0, ""}}) {
        aendern(hinweis(status + 1));
        ASSERT_TRUE(h.http.answer("/buchung/ziele", status, body));
        EXPECT_EQ(titel(), "Die Ziele lassen sich gerade nicht laden.");
        EXPECT_EQ(karte()->sekunden, 4);
        h.karte().schliessen();
        h.cards.finishAnimations();
    }
}

TEST_F(Aendern, WithoutAStartTheChangeAppliesFromNow) {
    Json ohne = {{"id", 9}, {"art", "wechsel"}, {"ziel", {{"art", "projekt"}, {"id", 12}, {"name", "Kunde A"}}}};
    aendern(ohne);
    zieleDa();
    // Taken after the card is up. The clock of the harness is not advanced in between, so the
    // card, this value and the later booking share the same second.
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(h.scheduler.now());
    std::tm t{};
    localtime_r(&jetzt, &t);
    char uhr[8];
    std::strftime(uhr, sizeof uhr, "%H:%M", &t);
    EXPECT_EQ(karte()->text, std::string("Gilt ab ") + uhr + ", statt „Kunde A“");
    fenster().click(CardControl::row, 0);
    h.cards.finishAnimations();
    const auto* post = h.http.find("/erfassung/ziel");
    ASSERT_TRUE(post);
    // The time sent must be the one the card promised, here the current time because the hint has
    // no "seit".
    EXPECT_EQ(Json::parse(post->body.value_or(""))["ab"], static_cast<long long>(jetzt));
}

}  // namespace
}  // namespace orda
