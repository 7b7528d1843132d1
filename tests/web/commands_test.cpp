/*
 * Drives the program through its main menu and checks what reaches the web view, the window, the
 * card and the stored settings. A menu entry is looked up by its visible title and activated, and
 * the fakes in the harness record the effect. The fixture writes a configuration, launches and
 * then forgets the requests of the launch, so a later "/health" request stems from the command
 * under test. Some cases set the window's internal state or the shown address beforehand, because
 * the reload command chooses its way by them.
 */
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be written before launch(), which reads it. The fragment "#k" is there for the last
        // test, which expects it in the browser's address.
        h.home.writeConfig(R"({"url":"http://q.example:9000/app#k","user":"u","password":""})");
        h.launch();
        h.http.clear();
    }
    // Looks through the entries of each top menu and returns the first match, or null. The titles
    // of the top menus themselves are not compared, so "Orda Viza" finds the entry with <Control>1
    // and not the menu of that name.
    MenuItemPtr find(const std::string& title) {
        for (const auto& top : h.application.mainMenu->items())
            for (const auto& i : top->submenu()->items())
                if (i->title() == title) return i;
        return nullptr;
    }
    Harness h;
};

TEST_F(Commands, MenuBarTitlesAndKeys) {
    std::vector<std::string> tops;
    for (const auto& top : h.application.mainMenu->items()) tops.push_back(top->title());
    EXPECT_EQ(tops, (std::vector<std::string>{"Orda Viza", "Datei", "Bearbeiten", "Ansicht",
                                              "Fenster"}));
    // An empty key means that the entry exists but has no shortcut, as with "Maximieren".
    for (auto [title, key] : {std::pair{"Orda Viza beenden", "<Control>q"},
                              std::pair{"Orda Viza ausblenden", "<Control>h"},
                              std::pair{"Fenster schließen", "<Control>w"},
                              std::pair{"Zurück", "<Alt>Left"},
                              std::pair{"Vorwärts", "<Alt>Right"},
                              std::pair{"Minimieren", "<Control>m"},
                              std::pair{"Maximieren", ""},
                              std::pair{"Neu laden", "<Control>r"},
                              std::pair{"Neu laden ohne Zwischenspeicher", "<Control><Alt>r"},
                              std::pair{"Vollbild ein/aus", "F11"},
                              std::pair{"Suchen …", "<Control>f"},
                              std::pair{"Orda Viza", "<Control>1"}}) {
        auto i = find(title);
        ASSERT_TRUE(i) << title;
        EXPECT_EQ(i->key(), key) << title;
    }
    find("Kopieren")->activate();
    EXPECT_EQ(h.web().editing, (std::vector<std::string>{"Copy"}));
    // Hiding other programs has no meaning on Linux; those commands are not offered.
    for (const char* gone : {"Andere ausblenden", "Alle einblenden", "Ablage", "Darstellung",
                             "Im Dock ablegen", "Zoomen"})
        EXPECT_FALSE(find(gone)) << gone;
    find("Orda Viza ausblenden")->activate();
    EXPECT_FALSE(h.window().visible);
}

TEST(CommandsInEnglish, MenuBarFromTheCatalogue) {
    // Has to come before the harness, since the menu gets its titles while the program starts.
    test::Sprachwahl englisch({"en_GB"});
    Harness h;
    h.launch();
    std::vector<std::string> tops, window;
    for (const auto& top : h.application.mainMenu->items()) tops.push_back(top->title());
    EXPECT_EQ(tops, (std::vector<std::string>{"Orda Viza", "File", "Edit", "View", "Window"}));
    // The window menu is the last one. Entries without a title are skipped, so the list compares
    // the named commands and their order.
    for (const auto& i : h.application.mainMenu->items().back()->submenu()->items())
        if (!i->title().empty()) window.push_back(i->title());
    EXPECT_EQ(window, (std::vector<std::string>{"Minimize", "Maximize", "Orda Viza",
                                                "Switch to Card", "Bring All to Front"}));
}

TEST_F(Commands, TheWindowMenuReachesTheCardWhileOneShows) {
    // The same item is held through the whole test, so its enabled state has to change in place
    // when a card comes or goes. Replacing the item in the menu would leave this one stale.
    auto item = find("Zur Karte wechseln");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->key(), "<Control>2");
    EXPECT_FALSE(item->enabled());
    item->activate();  // insensitive: nothing
    EXPECT_EQ(h.cards.opened, 0);

    KartenInhalt frage{.art = KartenInhalt::Art::frage, .titel = "Woran arbeitest du?", .text = "",
                       .zeilen = {{"folder", "Umbau", "", Json{{"art", "ziel"}}}},
                       .parkenNach = 25};
    h.karte().zeigen(frage, [](std::optional<Json>) {});
    EXPECT_TRUE(item->enabled());
    // Reaches parkenNach exactly, so the card is parked from here on. It still counts as showing:
    // the command stays usable and brings the card back in full, with its one row and the focus.
    h.scheduler.advance(25);
    ASSERT_TRUE(h.karte().geparkt());
    item->activate();
    EXPECT_FALSE(h.karte().geparkt());
    EXPECT_EQ(h.cards.current()->focused, 1);
    EXPECT_EQ(h.cards.current()->full.rows.size(), 1u);

    h.karte().schliessen();
    EXPECT_FALSE(item->enabled());
}

TEST_F(Commands, ZoomStaysWithinBoundsAndIsStored) {
    // One step is 0.1 and the range is 0.8 to 2.0. From 1.95 a step up would give 2.05 and ends at
    // 2.0; from 0.85 a step down would give 0.75 and ends at 0.8.
    struct Step {
        double from;
        const char* command;
        double to;
    } steps[] = {{1.95, "Vergrößern", 2.0}, {2.0, "Vergrößern", 2.0}, {0.85, "Verkleinern", 0.8},
                 {0.8, "Verkleinern", 0.8}, {1.0, "Vergrößern", 1.1}, {1.7, "Originalgröße", 1.0}};
    for (const auto& s : steps) {
        h.web().zoomLevel = s.from;
        find(s.command)->activate();
        // Compared with a tolerance because steps of 0.1 are not exact in binary. The stored
        // number below must equal the level in use, whatever its rounding.
        EXPECT_NEAR(h.web().zoomLevel, s.to, 1e-9) << s.from << " " << s.command;
        EXPECT_DOUBLE_EQ(h.prefs.numbers.at("zoom"), h.web().zoomLevel);
    }
    // The limits hold in the setter too, not just for the menu commands.
    h.fenster().setZoom(0.1);
    EXPECT_DOUBLE_EQ(h.web().zoomLevel, 0.8);
}

// A restart shows as a new health check, no plain reload and a counter back at 0. The last row has
// another scheme, no port and another path, yet counts as the own server, so the host name
// decides. Waiting for the server forces a restart even there.
TEST_F(Commands, ReloadRestartsUnlessTheOwnHostIsShown) {
    struct Case {
        const char* shown;
        bool waiting;
        bool restart;
    } cases[] = {{"", false, true},
                 {"about:blank", false, true},
                 {"http://andere.example/x", false, true},
                 {"http://q.example:9000/app", true, true},
                 {"http://q.example:9000/app", false, false},
                 {"https://q.example/elsewhere", false, false}};
    for (const auto& c : cases) {
        // Without this the health check of an earlier row would still be found and would pass for
        // a new one.
        h.http.clear();
        h.web().url = c.shown;
        h.web().reloads = 0;
        innen(h.fenster()).wartetAufServer = c.waiting;
        // Any value but 0 would do: it shows whether the command reset the counter or left it
        // alone.
        innen(h.fenster()).tries = 3;
        find("Neu laden")->activate();
        EXPECT_EQ(h.http.find("/health") != nullptr, c.restart) << c.shown;
        EXPECT_EQ(h.web().reloads, c.restart ? 0 : 1) << c.shown;
        EXPECT_EQ(innen(h.fenster()).tries, c.restart ? 0 : 3) << c.shown;
    }
}

TEST_F(Commands, ReloadFromAStatusPageReadsTheFileAgain) {
    // Readable JSON with a useless address: it is taken over, the page says so, and no request
    // goes out.
    h.home.writeConfig(R"({"url":"kaputt","user":"u","password":""})");
    find("Neu laden")->activate();
    EXPECT_FALSE(h.http.find("/health"));
    EXPECT_EQ(h.web().htmlLoads.back().find("ist ungültig") != std::string::npos, true);

    // With an address that is not the own host, the command takes the restart path, which reads
    // the settings again.
    h.web().url = "about:blank";
    h.home.writeConfig(R"({"url":"http://neu.example/app","user":"u","password":""})");
    find("Neu laden")->activate();
    auto* check = h.http.find("/health");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->url, "http://neu.example/health");
    EXPECT_EQ(innen(h.hub()).cfg->url, "http://neu.example/app");

    // A file broken meanwhile leaves the last good settings in place.
    h.http.clear();
    // Not even JSON, unlike the useless address above, so nothing is taken over and the check goes
    // to the former server.
    h.home.writeConfig("{");
    find("Neu laden")->activate();
    ASSERT_TRUE(h.http.find("/health"));
    EXPECT_EQ(h.http.find("/health")->url, "http://neu.example/health");
}

TEST_F(Commands, BackAndForwardFollowTheHistory) {
    EXPECT_FALSE(find("Zurück")->enabled());
    h.web().back = true;
    // The entries follow this notification, so the changed history alone is not enough to enable
    // them.
    h.fenster().historyChanged();
    EXPECT_TRUE(find("Zurück")->enabled());
    EXPECT_FALSE(find("Vorwärts")->enabled());
}

TEST_F(Commands, PrintFromMenuAndFromThePage) {
    find("Drucken …")->activate();
    h.fenster().scriptMessage("orda", "print");
    h.fenster().scriptMessage("orda", "anderes");
    // One print from the menu and one from the page's "print" message. The unknown message must
    // not add a third.
    EXPECT_EQ(h.web().prints, 2);
}

TEST_F(Commands, JumpsShowTheWindowFirstAndOpenBrowserTakesTheWholeAddress) {
    h.window().hide();
    find("Suchen …")->activate();
    EXPECT_TRUE(h.window().visible);
    // The try block keeps a page that lacks the function from raising an error.
    EXPECT_EQ(h.web().scripts.back(), "try{palette()}catch(e){}");
    find("Einstellungen …")->activate();
    EXPECT_EQ(h.web().scripts.back(), "try{go('einstellungen')}catch(e){}");
    find("Im Browser öffnen")->activate();
    EXPECT_EQ(h.workspace.opened, (std::vector<std::string>{"http://q.example:9000/app#k"}));
}

}  // namespace
}  // namespace orda
