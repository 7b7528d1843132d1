/*
 * Exercises the status menu and the title next to its icon: the fixed lines, the autostart entry,
 * the running time and the updates held back while the menu is open. The fixture plugs in a fake
 * autostart port before the launch, then tests set internal state through innen() and call
 * titelSetzen(), or send replies through h.http. Time moves only through h.scheduler.advance(), so
 * the refresh timers can be checked to the second. The menu is read back as a list of titles.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

class FakeLoginItem : public LoginItem {
public:
    Status status() const override { return on ? Enabled : NotRegistered; }
    std::optional<std::string> enable() override {
        // A set error makes enable() fail before on changes, so the entry stays off as it would
        // after a real refusal.
        if (error) return error;
        on = true;
        return std::nullopt;
    }
    std::optional<std::string> disable() override {
        on = false;
        return std::nullopt;
    }
    bool on = false;
    std::optional<std::string> error;
};

class StatusMenu : public ::testing::Test {
protected:
    void SetUp() override {
        h.home.writeConfig(R"({"url":"http://h/app","user":"u","password":"p"})");
        // Must be set before the launch: without this port the login line is hidden, as the last
        // test shows.
        h.app->ports.loginItem = &login;
        h.launch();
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& item : innen(h.status()).statusMenu->items())
            out.push_back(item->kind() == MenuItem::Kind::Separator ? "---" : item->title());
        return out;
    }
    // Returns the first item with this title, or null. Callers use the result unchecked, so the
    // title must match exactly, including the blank before the ellipsis.
    MenuItemPtr item(const std::string& title) {
        for (const auto& i : innen(h.status()).statusMenu->items())
            if (i->title() == title) return i;
        return nullptr;
    }
    Harness h;
    FakeLoginItem login;
};

TEST_F(StatusMenu, FixedLinesInOrder) {
    EXPECT_EQ(titles(), (std::vector<std::string>{"Noch kein Stand", "---", "Quellhof öffnen",
                                                  "Suchen …", "Mitteilungen", "Aufgaben", "---",
                                                  "Hinweise zur Buchung",
                                                  "Beim Anmelden starten", "Beenden"}));
    // The status line only informs, so it cannot be clicked.
    EXPECT_FALSE(innen(h.status()).statusLine->enabled());
    EXPECT_EQ(h.application.statusItem->menu, innen(h.status()).statusMenu);

    h.window().hide();
    item("Suchen …")->activate();
    EXPECT_TRUE(h.window().visible);
    EXPECT_EQ(h.web().scripts.back(), "try{palette()}catch(e){}");
    item("Mitteilungen")->activate();
    EXPECT_EQ(h.web().scripts.back(), "try{go('mitteilungen')}catch(e){}");
    item("Aufgaben")->activate();
    EXPECT_EQ(h.web().scripts.back(), "try{go('aufgaben')}catch(e){}");
    item("Beenden")->activate();
    EXPECT_EQ(h.application.terminations, 1);
}

TEST_F(StatusMenu, LoginLineFollowsTheAutostartEntry) {
    EXPECT_FALSE(innen(h.status()).loginLine->checked());
    innen(h.status()).loginLine->activate();
    EXPECT_TRUE(login.on);
    EXPECT_TRUE(innen(h.status()).loginLine->checked());
    innen(h.status()).loginLine->activate();
    EXPECT_FALSE(innen(h.status()).loginLine->checked());

    login.error = "Keine Berechtigung";
    innen(h.status()).loginLine->activate();
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].message, "Autostart ließ sich nicht ändern");
    // rfind with position 0 matches only at the start, so this checks the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(h.alerts.shown[0].informative.rfind("Keine Berechtigung\n\nAm besten", 0), 0u);
    EXPECT_FALSE(innen(h.status()).loginLine->checked());
}

// A running to-do takes the place of the short status. Its name is shortened with the limit of 23,
// so 23 characters become 21 and an ellipsis, and without a known start no time follows. Any text
// that is shown starts with a blank.
TEST_F(StatusMenu, TitleComposition) {
    // A reference, so later changes of the title are seen without fetching it again.
    auto& title = h.application.statusItem->title;
    EXPECT_EQ(title, "");
    innen(h.status()).statusKurz = "Kunde A · 3";
    h.status().titelSetzen();
    EXPECT_EQ(title, " Kunde A · 3");

    const TimePoint now = h.scheduler.now();
    innen(h.fokus()).fokusLaeuft = FokusLauf{"Angebot schreiben", now - std::chrono::seconds(25 * 60)};
    h.status().titelSetzen();
    EXPECT_EQ(title, " ▶ Angebot schreiben 0:25");

    innen(h.fokus()).fokusLaeuft = FokusLauf{std::string(23, 'x'), std::nullopt};
    h.status().titelSetzen();
    EXPECT_EQ(title, " ▶ " + std::string(21, 'x') + "…");

    // The running time advances by itself.
    innen(h.fokus()).fokusLaeuft = FokusLauf{"A", now - std::chrono::seconds(3599)};
    h.status().titelSetzen();
    EXPECT_EQ(title, " ▶ A 0:59");
    // At 3599 s the minute ends after one more second, so the refresh falls within these five.
    h.scheduler.advance(5);
    EXPECT_EQ(title, " ▶ A 1:00");
}

// An idle program wakes for nothing: the title is refreshed when the minute it shows
// runs out, only while it shows a running time, and the refresh goes with the time.
TEST_F(StatusMenu, TitleRefreshesOnlyWhenItsMinuteChanges) {
    // Seconds until the pending title refresh, or -1 for none.
    auto refreshIn = [&]() -> double {
        if (!innen(h.status()).titelTakt) return -1;
        for (const auto& t : h.scheduler.timers())
            if (t.id == innen(h.status()).titelTakt) return t.dueIn;
        return -2;  // an id the scheduler does not know
    };
    // Counted while no title refresh is pending; each row may add one timer to this at most.
    const size_t atLaunch = h.scheduler.timers().size();
    const TimePoint now = h.scheduler.now();
    using std::chrono::seconds;
    // The refresh falls on the end of the minute shown: 25 s into a minute leaves 35, and a start
    // 10 s ahead gives 10 + 60 = 70. The rows build on each other, each replacing or cancelling
    // the timer of the one before.
    struct Row {
        const char* what;
        std::optional<FokusLauf> lauf;
        double refreshIn;
    } rows[] = {
        {"nothing runs", std::nullopt, -1},
        {"a to-do runs since 25 s", FokusLauf{"A", now - seconds(25)}, 35},
        {"the same again: one refresh, not two", FokusLauf{"A", now - seconds(25)}, 35},
        {"at a whole minute: the next one", FokusLauf{"A", now - seconds(180)}, 60},
        {"a start in the future shows 0:00 for a minute after it", FokusLauf{"A", now + seconds(10)}, 70},
        {"a to-do runs, start unknown", FokusLauf{"B", std::nullopt}, -1},
        {"a time again", FokusLauf{"C", now - seconds(59)}, 1},
        {"nothing runs again", std::nullopt, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        innen(h.fokus()).fokusLaeuft = row.lauf;
        h.status().titelSetzen();
        EXPECT_DOUBLE_EQ(refreshIn(), row.refreshIn);
        // The comparison adds 1 when a refresh is due, so a timer left over from an earlier row
        // would show up here.
        EXPECT_EQ(h.scheduler.timers().size(), atLaunch + (row.refreshIn >= 0));
    }
    // The last refresh was cancelled, not left to fire: the title stays as set.
    h.application.statusItem->title = "?";
    h.scheduler.advance(120);
    EXPECT_EQ(h.application.statusItem->title, "?");

    // While it runs, each minute brings one refresh and the new minute, and no other wake.
    innen(h.fokus()).fokusLaeuft = FokusLauf{"D", h.scheduler.now() - seconds(50)};
    h.status().titelSetzen();
    auto& title = h.application.statusItem->title;
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        h.scheduler.advance(refreshIn());
        shown.push_back(title);
        EXPECT_DOUBLE_EQ(refreshIn(), 60);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{" ▶ D 0:01", " ▶ D 0:02", " ▶ D 0:03"}));
}

// Changing a menu while it is open would move lines under the pointer, so replies that arrive then
// are kept and applied on close. For the to-dos only the latest reply counts: "Alt" is overtaken
// by "Neu" and must not appear even briefly.
TEST_F(StatusMenu, WorkDeferredWhileOpenRunsOnCloseInOrder) {
    auto todos = [](const char* titel) {
        return Json{{"todos", {{{"task_id", 1}, {"titel", titel}}}}}.dump();
    };
    auto frage = Json{{"frage", {{"id", 7}, {"titel", "Frage"}, {"optionen", Json::array()}}}};
    h.http.clear();
    // Lets enough time pass since the load at launch for the opening below to load again.
    h.scheduler.advance(11);
    h.application.statusItem->willOpen();  // loads both, the last load being long ago
    ASSERT_TRUE(h.http.answer("/fokus/tag", 200, todos("Alt")));
    ASSERT_TRUE(h.http.answer("erfassung/zustand", 200, frage.dump()));
    h.fokus().fokusLaden();
    ASSERT_TRUE(h.http.answer("/fokus/tag", 200, todos("Neu")));
    const auto offen = titles();
    EXPECT_EQ(std::count(offen.begin(), offen.end(), "Frage"), 0);

    // Each change of the menu as it happens: the capture section comes first, and the
    // to-do section is built once, from the later reply.
    std::vector<std::vector<std::string>> stufen;
    // Records the full list of titles at each change, because the end result alone would show
    // neither the order nor a brief "Alt".
    innen(h.status()).statusMenu->setObserver([&] { stufen.push_back(titles()); });
    h.application.statusItem->didClose();
    ASSERT_FALSE(stufen.empty());
    auto hat = [](const std::vector<std::string>& t, const char* s) {
        return std::count(t.begin(), t.end(), s) > 0;
    };
    // Each index stops at the first snapshot with its title, or at the size if there is none; the
    // assertion on ersteNeu rules that out before the two are compared.
    size_t ersteFrage = 0, ersteNeu = 0;
    while (ersteFrage < stufen.size() && !hat(stufen[ersteFrage], "Frage")) ++ersteFrage;
    while (ersteNeu < stufen.size() && !hat(stufen[ersteNeu], "Neu")) ++ersteNeu;
    ASSERT_LT(ersteNeu, stufen.size());
    EXPECT_LT(ersteFrage, ersteNeu);
    for (const auto& stufe : stufen) EXPECT_FALSE(hat(stufe, "Alt"));
    // The last recorded snapshot is the final menu, so no change went past the observer.
    EXPECT_EQ(titles(), stufen.back());
    EXPECT_FALSE(innen(h.fokus()).fokusWartetDa);
    EXPECT_FALSE(innen(h.erf()).erfMenueWartet);

    // Nothing is left over for the next close.
    stufen.clear();
    // Opening and closing again with no new reply must leave the menu untouched; work not cleared
    // on the first close would be applied a second time here.
    h.application.statusItem->willOpen();
    h.application.statusItem->didClose();
    EXPECT_TRUE(stufen.empty());
}

TEST(StatusMenuWithoutAutostart, LoginLineHidden) {
    Harness h;
    h.launch();
    EXPECT_TRUE(innen(h.status()).loginLine->hidden());
}

}  // namespace
}  // namespace orda
