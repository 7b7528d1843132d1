#include "cards/karte.h"

#include <gtest/gtest.h>

#include "fakes/fake_card_panel.h"
#include "fakes/fake_scheduler.h"

namespace orda {
namespace {

using test::FakeCardPanel;
using test::FakeCardWindow;

KartenZeile zeile(const std::string& titel, const std::string& grund = "", int id = 1) {
    return {"folder", titel, grund, Json{{"art", "ziel"}, {"ziel", {{"art", "projekt"}, {"id", id}}}}};
}

KartenInhalt frageKarte() {
    KartenInhalt k;
    k.art = KartenInhalt::Art::frage;
    k.titel = "Woran arbeitest du?";
    k.text = "Ein Klick genügt.";
    k.zeilen = {zeile("Umbau", "Kunde Müller", 12), zeile("Dach", "", 13)};
    k.suche = {zeile("Angebot Müller", "", 20), zeile("Garten", "Familie Weiß", 21),
               zeile("Umbau", "Kunde Müller", 12)};
    k.mehr = {{"clock.arrow.circlepath", "Zwischendurch", "", {{"art", "zwischenzeit"}}}};
    k.fuss = {{"Privat", {{"art", "privat"}}}, {"Mehr …", {{"art", "mehr"}}}};
    k.parkenNach = 25;
    return k;
}

KartenInhalt hinweisKarte() {
    KartenInhalt k;
    k.art = KartenInhalt::Art::hinweis;
    k.titel = "Jetzt auf „Umbau“";
    k.text = "Die Viza läuft jetzt hierauf";
    k.knopf = KartenTaste{"Ändern", {{"art", "aendern"}}};
    k.sekunden = 6;
    return k;
}

KartenInhalt warnKarte() {
    KartenInhalt k;
    k.art = KartenInhalt::Art::warnung;
    k.titel = "Deine Viza wird gerade nicht aufgezeichnet";
    k.knopf = KartenTaste{"Verstanden", {{"art", "ok"}}};
    return k;
}

struct KarteTest : testing::Test {
    test::FakeScheduler scheduler;
    FakeCardPanel panel;
    Karte karte{scheduler, &panel};
    std::vector<std::optional<Json>> antworten;
    std::vector<bool> offenBeimRuf;

    Karte::Wahl merken() {
        return [this](std::optional<Json> a) {
            offenBeimRuf.push_back(karte.offen());
            antworten.push_back(std::move(a));
        };
    }
    FakeCardWindow& fenster() { return *panel.current(); }
    std::vector<std::string> zeilenTitel() {
        std::vector<std::string> r;
        for (const auto& z : fenster().full.rows) r.push_back(z.title);
        return r;
    }
};

TEST_F(KarteTest, ShowsTheFullCardAtTheTopRight) {
    karte.zeigen(frageKarte(), merken());
    ASSERT_TRUE(karte.offen());
    auto& f = fenster();
    EXPECT_EQ(f.title, "Orda Viza: Woran arbeitest du?");
    EXPECT_EQ(panel.announced, (std::vector<std::string>{"Woran arbeitest du?"}));
    EXPECT_EQ(f.full.badge, CardBadge::heart);
    EXPECT_EQ(f.full.text, "Ein Klick genügt.");
    EXPECT_TRUE(f.full.hasList);
    ASSERT_EQ(f.full.rows.size(), 2u);
    EXPECT_EQ(f.full.rows[0].accessibleName, "Umbau, Kunde Müller");
    EXPECT_EQ(f.full.rows[1].accessibleName, "Dach");
    EXPECT_EQ(f.full.searchPlaceholder, std::optional<std::string>("Anderes Projekt oder Kunde suchen"));
    EXPECT_EQ(f.full.footer, (std::vector<std::string>{"Privat", "Mehr …"}));
    EXPECT_EQ(f.full.toggle.title, "Mehr Optionen");
    EXPECT_EQ(f.full.toggle.accessibleName, "Mehr Optionen, eingeklappt");
    EXPECT_FALSE(f.full.toggle.expanded);
    EXPECT_FALSE(f.full.mainButton);
    // Work area 0,32 1920×1048: 12 from the right, 12 below the top.
    EXPECT_EQ(f.frame(), (CardRect{1920 - 340 - 12, 32 + 12, 340, f.frame().height}));
    ASSERT_EQ(f.slides.size(), 1u);
    EXPECT_TRUE(f.slides[0].in);
    EXPECT_EQ(f.slides[0].distance, 352);
    EXPECT_EQ(f.slides[0].seconds, 0.38);
    EXPECT_EQ(f.slides[0].curve.x1, 0.2);
    EXPECT_EQ(f.slides[0].curve.y1, 0.9);
    EXPECT_EQ(f.slides[0].curve.x2, 0.3);
    EXPECT_EQ(f.slides[0].curve.y2, 1.0);
}

TEST_F(KarteTest, BadgesAndTheMainButton) {
    karte.zeigen(hinweisKarte(), merken());
    EXPECT_EQ(fenster().full.badge, CardBadge::clock);
    EXPECT_EQ(fenster().full.mainButton, std::optional<std::string>("Ändern"));
    EXPECT_FALSE(fenster().full.hasList);
    EXPECT_FALSE(fenster().full.searchPlaceholder);
    karte.zeigen(warnKarte(), merken());
    EXPECT_EQ(fenster().full.badge, CardBadge::exclamation);
    EXPECT_TRUE(fenster().clickTitled("Verstanden"));
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt, Json{{"art", "ok"}}}));
}

TEST_F(KarteTest, ReplacingACardAnswersTheEarlierOneWithNoneFirst) {
    std::vector<std::string> ablauf;
    karte.zeigen(frageKarte(), [&](std::optional<Json> a) {
        ablauf.push_back(std::string("erste ") + (a ? a->dump() : "none") + " offen=" +
                         std::to_string(karte.offen()));
    });
    FakeCardWindow* erstes = panel.current();
    karte.zeigen(hinweisKarte(), [&](std::optional<Json> a) { ablauf.push_back("zweite"); });
    EXPECT_EQ(ablauf, (std::vector<std::string>{"erste none offen=0"}));
    EXPECT_FALSE(erstes->visible());
    EXPECT_EQ(karte.inhalt()->art, KartenInhalt::Art::hinweis);
    // The old window is gone for good: a late click on it answers nothing.
    erstes->click(CardControl::row, 0);
    scheduler.runPosted();
    EXPECT_EQ(panel.windows.size(), 1u);
    EXPECT_EQ(ablauf.size(), 1u);
}

TEST_F(KarteTest, AChoiceAnswersOnceAfterTheCardWent) {
    karte.zeigen(frageKarte(), merken());
    panel.instantAnimations = false;
    FakeCardWindow& f = fenster();
    f.click(CardControl::row, 1);
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{zeile("Dach", "", 13).antwort}));
    EXPECT_EQ(offenBeimRuf, (std::vector<bool>{false}));
    ASSERT_EQ(f.slides.size(), 2u);
    EXPECT_FALSE(f.slides[1].in);
    EXPECT_EQ(f.slides[1].seconds, 0.26);
    EXPECT_TRUE(f.visible());  // sliding out
    // Clicks during the slide-out, a close and the timer change nothing.
    f.click(CardControl::footer, 0);
    karte.schliessen();
    scheduler.advance(100);
    f.finishSlideOut();
    EXPECT_FALSE(f.visible());
    scheduler.runPosted();
    EXPECT_TRUE(panel.windows.empty());
    EXPECT_EQ(antworten.size(), 1u);
}

TEST_F(KarteTest, EveryControlHandsBackItsAnswer) {
    struct Fall {
        CardControl control;
        size_t index;
        Json antwort;
    };
    for (const Fall& fall : {Fall{CardControl::row, 0, zeile("Umbau", "", 12).antwort},
                             Fall{CardControl::footer, 1, Json{{"art", "mehr"}}},
                             Fall{CardControl::more, 0, Json{{"art", "zwischenzeit"}}}}) {
        antworten.clear();
        karte.zeigen(frageKarte(), merken());
        fenster().click(fall.control, fall.index);
        EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{fall.antwort}));
    }
    // Out of range does nothing.
    antworten.clear();
    karte.zeigen(frageKarte(), merken());
    fenster().click(CardControl::row, 7);
    fenster().click(CardControl::footer, 2);
    fenster().click(CardControl::mainButton);
    EXPECT_TRUE(karte.offen());
    EXPECT_TRUE(antworten.empty());
}

TEST_F(KarteTest, TheToggleUnfoldsWithoutClosing) {
    karte.zeigen(frageKarte(), merken());
    const double zu = fenster().frame().height;
    fenster().click(CardControl::toggle);
    EXPECT_TRUE(karte.offen());
    EXPECT_TRUE(karte.mehrOffen());
    EXPECT_EQ(fenster().full.toggle.title, "Weniger");
    EXPECT_EQ(fenster().full.toggle.symbol, "chevron.up");
    EXPECT_EQ(fenster().full.toggle.accessibleName, "Mehr Optionen, ausgeklappt");
    EXPECT_GT(fenster().frame().height, zu);  // re-placed, growing downward
    EXPECT_EQ(fenster().frame().y, 44);
    fenster().click(CardControl::toggle);
    EXPECT_EQ(fenster().full.toggle.title, "Mehr Optionen");
    EXPECT_EQ(fenster().full.toggle.accessibleName, "Mehr Optionen, eingeklappt");
    EXPECT_TRUE(antworten.empty());

    // A row whose answer is "aufklappen" unfolds as well and is never handed back.
    auto k = frageKarte();
    k.zeilen.push_back({"", "Auf", "", {{"art", "aufklappen"}}});
    karte.zeigen(k, merken());
    fenster().click(CardControl::row, 2);
    EXPECT_TRUE(karte.mehrOffen());
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
}

TEST_F(KarteTest, ACardWithSecondsWaitsWhileThePointerRestsOnIt) {
    karte.zeigen(hinweisKarte(), merken());
    scheduler.advance(5.9);
    EXPECT_TRUE(karte.offen());
    fenster().pointer = true;
    scheduler.advance(0.2);
    EXPECT_TRUE(karte.offen());
    scheduler.advance(10);  // re-arms every 2 s
    EXPECT_TRUE(karte.offen());
    fenster().pointer = false;
    // The last check was at 6 + 2·5 = 16 s; the next one at 18 s.
    scheduler.advance(1.8);
    EXPECT_TRUE(karte.offen());
    scheduler.advance(0.2);
    EXPECT_FALSE(karte.offen());
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(KarteTest, AnIgnoredQuestionParksAndComesBack) {
    karte.zeigen(frageKarte(), merken());
    scheduler.advance(24.9);
    EXPECT_FALSE(karte.geparkt());
    scheduler.advance(0.1);
    ASSERT_TRUE(karte.geparkt());
    EXPECT_TRUE(karte.offen());
    EXPECT_TRUE(antworten.empty());  // parking is no answer
    auto& f = fenster();
    ASSERT_TRUE(f.tab);
    EXPECT_EQ(f.tab->tooltip, "Woran arbeitest du?");
    EXPECT_EQ(f.tab->accessibleName, "Woran arbeitest du? – Frage öffnen");
    // Flush right, 60 below the top of the work area.
    EXPECT_EQ(f.frame(), (CardRect{1920 - 34, 32 + 60, 34, 56}));
    ASSERT_EQ(f.slides.size(), 3u);  // in, out, the tab in
    EXPECT_FALSE(f.slides[1].in);
    EXPECT_EQ(f.slides[1].distance, 352);
    EXPECT_EQ(f.slides[2].distance, 46);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);  // no countdown while parked
    // Swipes and keys do nothing to a tab.
    f.swipe();
    EXPECT_FALSE(f.press(CardKey::escape));
    EXPECT_TRUE(karte.geparkt());

    f.click(CardControl::tab);
    EXPECT_FALSE(karte.geparkt());
    EXPECT_FALSE(f.tab);
    EXPECT_EQ(f.full.rows.size(), 2u);
    EXPECT_FALSE(f.full.toggle.expanded);
    EXPECT_EQ(f.frame().x, 1920 - 340 - 12);
    scheduler.advance(24.9);
    EXPECT_FALSE(karte.geparkt());
    scheduler.advance(0.1);
    EXPECT_TRUE(karte.geparkt());

    karte.schliessen();
    EXPECT_FALSE(karte.offen());
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
}

TEST_F(KarteTest, ATabIsNotReplacedWhenTheCardWentDuringTheParkingSlide) {
    panel.instantAnimations = false;
    karte.zeigen(frageKarte(), merken());
    scheduler.advance(25);
    FakeCardWindow& f = fenster();
    karte.zeigen(hinweisKarte(), merken());
    f.finishSlideOut();
    EXPECT_FALSE(f.tab);
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
}

TEST_F(KarteTest, AWarningStaysUntilSwipedOrEscaped) {
    karte.zeigen(warnKarte(), merken());
    scheduler.advance(1e6);
    EXPECT_TRUE(karte.offen());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    fenster().swipe();
    EXPECT_FALSE(karte.offen());
    karte.zeigen(warnKarte(), merken());
    EXPECT_FALSE(fenster().press(CardKey::returnKey));  // no search field: the button's own key
    EXPECT_TRUE(fenster().press(CardKey::escape));
    EXPECT_FALSE(karte.offen());
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt, std::nullopt}));
}

TEST_F(KarteTest, DismissingAQuestionParksIt) {
    karte.zeigen(frageKarte(), merken());
    fenster().swipe();
    EXPECT_TRUE(karte.geparkt());
    EXPECT_TRUE(antworten.empty());
}

TEST_F(KarteTest, Search) {
    auto k = frageKarte();
    for (int i = 0; i < 8; ++i) k.suche.push_back(zeile("Projekt " + std::to_string(i), "", 30 + i));
    karte.zeigen(k, merken());
    auto& f = fenster();

    f.type("müller");
    EXPECT_EQ(zeilenTitel(), (std::vector<std::string>{"Angebot Müller", "Umbau"}));
    f.type("MULLER umb");
    EXPECT_EQ(zeilenTitel(), (std::vector<std::string>{"Umbau"}));
    f.type("weiss");  // found in the reason line
    EXPECT_EQ(zeilenTitel(), (std::vector<std::string>{"Garten"}));
    f.type("projekt");
    EXPECT_EQ(zeilenTitel().size(), 5u);
    EXPECT_EQ(zeilenTitel().front(), "Projekt 0");
    f.type("xyz");
    EXPECT_TRUE(zeilenTitel().empty());
    EXPECT_EQ(f.full.emptyText, "Nichts gefunden");
    f.type(" \t ");
    EXPECT_EQ(zeilenTitel(), (std::vector<std::string>{"Umbau", "Dach"}));
    EXPECT_EQ(f.full.emptyText, "");
    EXPECT_TRUE(antworten.empty());
}

TEST_F(KarteTest, ReturnAndEscapeInTheSearchField) {
    karte.zeigen(frageKarte(), merken());
    auto& f = fenster();
    EXPECT_TRUE(f.press(CardKey::returnKey));  // empty field: nothing
    EXPECT_TRUE(karte.offen());
    f.type("xyz");
    EXPECT_TRUE(f.press(CardKey::returnKey));  // nothing listed: nothing
    EXPECT_TRUE(karte.offen());
    f.type("garten");
    EXPECT_TRUE(f.press(CardKey::escape));  // clears the text, shows zeilen again
    EXPECT_EQ(f.search, "");
    EXPECT_EQ(zeilenTitel(), (std::vector<std::string>{"Umbau", "Dach"}));
    EXPECT_FALSE(karte.geparkt());
    f.type("garten");
    EXPECT_TRUE(f.press(CardKey::returnKey));
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{zeile("Garten", "", 21).antwort}));

    karte.zeigen(frageKarte(), merken());
    EXPECT_TRUE(fenster().press(CardKey::escape));  // empty field: dismissal, so it parks
    EXPECT_TRUE(karte.geparkt());
}

TEST_F(KarteTest, TypingKeepsTheCardOpen) {
    karte.zeigen(frageKarte(), merken());
    fenster().key = true;
    fenster().type("um");
    scheduler.advance(60);
    EXPECT_FALSE(karte.geparkt());
    fenster().key = false;
    scheduler.advance(2);
    EXPECT_TRUE(karte.geparkt());
    // Without a search field being key counts for nothing.
    karte.zeigen(hinweisKarte(), merken());
    fenster().key = true;
    scheduler.advance(6);
    EXPECT_FALSE(karte.offen());
}

TEST_F(KarteTest, ReducedMotionComesAndGoesInPlace) {
    panel.reduced = true;
    karte.zeigen(frageKarte(), merken());
    auto& f = fenster();
    EXPECT_EQ(f.slides[0].distance, 0);
    EXPECT_EQ(f.slides[0].seconds, 0.2);
    scheduler.advance(25);
    ASSERT_TRUE(f.tab);
    ASSERT_EQ(f.slides.size(), 2u);  // parked without a slide-out
    EXPECT_TRUE(f.slides[1].in);
}

TEST_F(KarteTest, NoScreenPlacesTheCardInTheDefaultRectangle) {
    panel.screen.reset();
    panel.frames.clear();
    karte.zeigen(hinweisKarte(), merken());
    EXPECT_EQ(fenster().frame().x, 1280 - 340 - 12);
    EXPECT_EQ(fenster().frame().y, 12);
    EXPECT_EQ(fenster().slides[0].distance, 352);
}

TEST(KarteStrecke, SlideDistance) {
    const CardRect links{0, 0, 1920, 1080};
    struct Fall {
        const char* name;
        bool ruhig;
        std::vector<CardRect> schirme;
        std::optional<double> breite;
        double erwartet;
    };
    for (const Fall& f : {Fall{"alone", false, {links}, 340, 352},
                          Fall{"noPanel", false, {links}, std::nullopt, 352},
                          Fall{"tab", false, {links}, 34, 46},
                          Fall{"monitorToTheRight", false, {links, {1920, 0, 1280, 1024}}, 340, 40},
                          Fall{"overlapByOnePoint", false, {links, {1919, 0, 1280, 1024}}, 340, 40},
                          Fall{"monitorToTheLeft", false, {{-1280, 0, 1280, 1024}, links}, 340, 352},
                          Fall{"monitorBelow", false, {links, {0, 1080, 1920, 1080}}, 340, 352},
                          Fall{"reducedMotion", true, {links, {1920, 0, 1280, 1024}}, 340, 0}})
        EXPECT_EQ(Karte::strecke(f.ruhig, links, f.schirme, f.breite), f.erwartet) << f.name;
}

TEST_F(KarteTest, ASecondDisplayToTheRightShortensTheSlide) {
    panel.frames.push_back({1920, 0, 1280, 1024});
    karte.zeigen(frageKarte(), merken());
    EXPECT_EQ(fenster().slides[0].distance, 40);
}

TEST(KarteFalten, FoldsCaseAndDiacritics) {
    const std::vector<std::pair<std::string, std::string>> gleich = {
        {"Müller", "muller"}, {"MÜLLER", "müller"}, {"Straße", "STRASSE"}, {"Café", "cafe"},
        {"Ångström", "angstrom"}, {"ﬁrma", "firma"}};
    for (const auto& [a, b] : gleich) EXPECT_EQ(Karte::falten(a), Karte::falten(b)) << a;
    EXPECT_NE(Karte::falten("Müller"), Karte::falten("Miller"));
    EXPECT_EQ(Karte::falten(std::string("ab\xff" "c")), Karte::falten("ab\xef\xbf\xbd" "c"));
}

TEST(KarteFinden, Matching) {
    const std::vector<KartenZeile> rows = {zeile("Umbau Müller", "Kunde A"), zeile("Dach", "Kunde Müller"),
                                           zeile("Garten", "")};
    auto titles = [&](const std::string& q) {
        std::vector<std::string> r;
        for (const auto& z : Karte::finden(q, rows)) r.push_back(z.titel);
        return r;
    };
    EXPECT_EQ(titles("muller"), (std::vector<std::string>{"Umbau Müller", "Dach"}));
    EXPECT_EQ(titles("kunde   dach"), (std::vector<std::string>{"Dach"}));
    EXPECT_EQ(titles("a umbau"), (std::vector<std::string>{"Umbau Müller"}));
    EXPECT_EQ(titles("garten kunde"), std::vector<std::string>{});
    EXPECT_EQ(titles("").size(), 3u);

    // The same target from two groups is one hit; another target of the same name is not.
    const std::vector<KartenZeile> doppelt = {zeile("Umbau", "heute", 12), zeile("Umbau", "zuletzt", 12),
                                              zeile("Umbau", "", 13)};
    std::vector<std::string> gruende;
    for (const auto& z : Karte::finden("umbau", doppelt)) gruende.push_back(z.grund);
    EXPECT_EQ(gruende, (std::vector<std::string>{"heute", ""}));
}

TEST(KartePlatz, TheCardStaysInsideTheVisibleFrame) {
    const CardRect work{0, 27, 1280, 773};
    struct Fall {
        const char* name;
        double breite, hoehe;
        bool tab;
        CardRect erwartet;
    };
    for (const Fall& f : {Fall{"card", 340, 300, false, {928, 39, 340, 300}},
                          Fall{"tab", 34, 56, true, {1246, 87, 34, 56}},
                          Fall{"wider than the screen", 1500, 300, false, {12, 39, 1256, 300}},
                          Fall{"taller than the screen", 340, 2000, false, {928, 39, 340, 749}}})
        EXPECT_EQ(Karte::platz(work, f.breite, f.hoehe, f.tab), f.erwartet) << f.name;
}

TEST_F(KarteTest, ACallbackMayShowTheNextCard) {
    karte.zeigen(frageKarte(), [&](std::optional<Json> a) {
        antworten.push_back(a);
        karte.zeigen(hinweisKarte(), merken());
    });
    fenster().click(CardControl::row, 0);
    ASSERT_TRUE(karte.offen());
    EXPECT_EQ(karte.inhalt()->art, KartenInhalt::Art::hinweis);
    scheduler.advance(6);
    EXPECT_EQ(antworten.size(), 2u);
    EXPECT_FALSE(antworten[1]);
}

TEST_F(KarteTest, FocusingUnfoldsAParkedCardAndGivesItTheKeyboard) {
    std::vector<bool> wechsel;
    karte.offenGeaendert = [&] { wechsel.push_back(karte.offen()); };
    karte.fokussieren();  // no card: nothing, and no window made
    EXPECT_EQ(panel.opened, 0);

    karte.zeigen(frageKarte(), merken());
    scheduler.advance(25);
    ASSERT_TRUE(karte.geparkt());
    FakeCardWindow& f = fenster();
    EXPECT_EQ(f.focused, 0);  // parking and showing never take the keyboard
    karte.fokussieren();
    EXPECT_FALSE(karte.geparkt());
    EXPECT_FALSE(f.tab);
    EXPECT_EQ(f.full.searchPlaceholder, "Anderes Projekt oder Kunde suchen");
    EXPECT_EQ(f.focused, 1);
    // With the keyboard in its search field the card does not park under the user.
    scheduler.advance(60);
    EXPECT_FALSE(karte.geparkt());
    f.type("garten");
    EXPECT_TRUE(f.press(CardKey::returnKey));
    ASSERT_EQ(antworten.size(), 1u);
    EXPECT_EQ((*antworten[0])["ziel"]["id"], 21);
    EXPECT_EQ(wechsel, (std::vector<bool>{true, false}));

    karte.fokussieren();  // the card went: nothing
    EXPECT_FALSE(karte.offen());
    EXPECT_EQ(panel.opened, 1);
}

TEST_F(KarteTest, ACardReachedFromTheKeyboardWaitsWhileItHasTheKeyboard) {
    karte.zeigen(hinweisKarte(), merken());
    scheduler.advance(3);
    karte.fokussieren();
    EXPECT_EQ(fenster().focused, 1);
    scheduler.advance(60);  // without a search field, too
    EXPECT_TRUE(karte.offen());
    fenster().key = false;  // the user went elsewhere: the countdown's next check ends it
    scheduler.advance(2);
    EXPECT_FALSE(karte.offen());
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
    // The next card starts as any card: being key alone keeps nothing open.
    karte.zeigen(hinweisKarte(), merken());
    fenster().key = true;
    scheduler.advance(6);
    EXPECT_FALSE(karte.offen());
}

TEST_F(KarteTest, ClosingWithoutACardAndLateTimersDoNothing) {
    karte.schliessen();
    EXPECT_FALSE(karte.offen());
    karte.zeigen(hinweisKarte(), merken());
    karte.schliessen();
    karte.schliessen();
    scheduler.advance(10);
    EXPECT_EQ(antworten, (std::vector<std::optional<Json>>{std::nullopt}));
}

TEST(KarteOhnePanel, KeepsItsStateAndAnswersOnce) {
    test::FakeScheduler scheduler;
    int rufe = 0;
    {
        Karte karte(scheduler, nullptr);
        karte.zeigen(hinweisKarte(), [&](std::optional<Json> a) { ++rufe; });
        EXPECT_TRUE(karte.offen());
        scheduler.advance(6);
        EXPECT_FALSE(karte.offen());
        EXPECT_EQ(rufe, 1);
        karte.zeigen(frageKarte(), [&](std::optional<Json>) { ++rufe; });
        scheduler.advance(25);
        EXPECT_TRUE(karte.geparkt());
    }
    // The card is gone; its timers and animation ends must not reach it.
    scheduler.advance(100);
    EXPECT_EQ(rufe, 1);
}

}  // namespace
}  // namespace orda
