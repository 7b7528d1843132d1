/*
 * Checks that the notice mode picked in a menu and the one stored in the settings file app.json
 * stay in step. The fixture writes a settings file and only then launches the app. A test
 * activates a mode item and looks for the result in the file, in the check marks of both menus and
 * in the alerts. Some tests cover rewrites that must keep the rest of the file, others cover files
 * that must be left alone with one alert. Tests also replace the file after the launch, and the
 * mode must follow it without a restart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes/harness.h"
#include "tracking/hinweis_datei.h"

namespace orda {
namespace {

using test::fileMode;
using test::Harness;
using test::readFile;

// Looks at the direct items of one menu, not into submenus, and returns the first with this title
// or nullptr.
MenuItemPtr unter(const Menu& menu, const std::string& title) {
    for (const auto& item : menu.items())
        if (item->title() == title) return item;
    return nullptr;
}

class HinweisModus : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys are out of alphabetical order on purpose of the later text comparison:
        // "zoom_alt" comes before "password" and "b" before "a", so a rewrite that sorts keys is
        // noticed. Null, a fraction and a nested list have to survive as well.
        h.home.writeConfig(
            "{\"user\": \"anna\", \"url\": \"http://h/app\", \"zoom_alt\": 1.5,\n"
            " \"password\": \"p/w\", \"hinweise\": \"aus\", \"server_dir\": null,"
            " \"liste\": [1, {\"b\": 2, \"a\": 1}]}");
        ::chmod(file().c_str(), 0600);
        // The file and its mode 0600 must be in place before this, as the app starts with these
        // settings.
        h.launch();
    }
    std::string file() const { return h.home.configFile(); }
    // The three mode items of a "Hinweise zur Buchung" entry.
    std::vector<MenuItemPtr> modi(const MenuItemPtr& entry) const {
        // A missing entry gives an empty list, so a comparison of check marks fails by value
        // instead of dereferencing null.
        if (!entry || !entry->submenu()) return {};
        return entry->submenu()->items();
    }
    // Searched anew on each call, so checks after a switch see the menu as it is then.
    MenuItemPtr trayEntry() const { return unter(*innen(h.status()).statusMenu, "Hinweise zur Buchung"); }
    MenuItemPtr appEntry() const {
        auto app = unter(*h.application.mainMenu, "Orda Viza");
        return app ? unter(*app->submenu(), "Hinweise zur Buchung") : nullptr;
    }
    std::vector<bool> haken(const MenuItemPtr& entry) const {
        std::vector<bool> out;
        for (const auto& item : modi(entry)) out.push_back(item->checked());
        return out;
    }
    // Lists hidden names too, which is how a leftover temporary copy shows up. The order is
    // unspecified, so compare it only with a list of one name.
    std::vector<std::string> dateienImOrdner() const {
        std::vector<std::string> out;
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::path(file()).parent_path()))
            out.push_back(e.path().filename().string());
        return out;
    }
    Harness h;
};

TEST_F(HinweisModus, EntryInBothMenusWithTheModeChecked) {
    for (const auto& entry : {trayEntry(), appEntry()}) {
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->action());
        EXPECT_EQ(entry->submenu()->title(), "Hinweise zur Buchung");
        std::vector<std::string> titles, modes;
        for (const auto& item : modi(entry)) {
            titles.push_back(item->title());
            modes.push_back(item->represented().get<std::string>());
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Aus", "Nur beim Wechsel",
                                                    "Wechsel und Erinnerung"}));
        EXPECT_EQ(modes, (std::vector<std::string>{"aus", "wechsel", "beides"}));
        EXPECT_EQ(haken(entry), (std::vector<bool>{true, false, false}));
        // Panels draw a check box only for check items: every mode is one, checked or not.
        for (const auto& item : modi(entry)) EXPECT_TRUE(item->checkable()) << item->title();
    }
    // Three modes in each of two menus: both sets of items are registered here.
    EXPECT_EQ(innen(h.hinweise()).hinweisMenue.size(), 6u);
}

TEST_F(HinweisModus, SwitchingRewritesTheFileKeepingEveryOtherKey) {
    // Index 1 is "Nur beim Wechsel", stored as "wechsel". The click is made in the tray only, yet
    // both menus must move their check mark.
    modi(trayEntry())[1]->activate();
    EXPECT_EQ(h.hinweise().hinweisModus(), "wechsel");
    EXPECT_EQ(haken(trayEntry()), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(haken(appEntry()), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(h.alerts.shown.empty());

    const std::string text = readFile(file());
    // Compared as text, not as parsed JSON, because order and layout count: two spaces of
    // indentation, a final newline, and "hinweise" changed at its old place between "password" and
    // "server_dir".
    EXPECT_EQ(text,
              "{\n"
              "  \"user\": \"anna\",\n"
              "  \"url\": \"http://h/app\",\n"
              "  \"zoom_alt\": 1.5,\n"
              "  \"password\": \"p/w\",\n"
              "  \"hinweise\": \"wechsel\",\n"
              "  \"server_dir\": null,\n"
              "  \"liste\": [\n    1,\n    {\n      \"b\": 2,\n      \"a\": 1\n    }\n  ]\n"
              "}\n");
    EXPECT_EQ(fileMode(file()), 0600);
    EXPECT_EQ(dateienImOrdner(), std::vector<std::string>{"app.json"});
    // The connection settings read the same as before.
    EXPECT_EQ(h.hub().loadConfigOhneAnlegen(), innen(h.hub()).cfg);

    // A file without the key gets it at the end.
    h.home.writeConfig(R"({"url":"http://h/app","user":"","password":""})");
    // The file was replaced after the launch, so the switch has to start from what is on disk now.
    // Starting from the content read earlier would bring back "anna" and "zoom_alt".
    modi(appEntry())[2]->activate();
    // An ordered parse keeps the order of the keys, and dump() drops the whitespace, so this tests
    // order and values but not layout.
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(file())).dump(),
              R"({"url":"http://h/app","user":"","password":"","hinweise":"beides"})");
    EXPECT_EQ(haken(trayEntry()), (std::vector<bool>{false, false, true}));
}

TEST_F(HinweisModus, ModeOfTheFile) {
    struct Case {
        const char* text;
        const char* mode;
    };
    // A string is passed on as it stands, even an unknown one such as "seltsam". A value of
    // another type, a missing key, a root that is no object and text that does not parse all give
    // "beides".
    const Case cases[] = {
        {R"({"hinweise":"wechsel"})", "wechsel"},
        {R"({"hinweise":"seltsam"})", "seltsam"},
        {R"({"hinweise":3})", "beides"},
        {R"({"hinweise":null})", "beides"},
        {R"({})", "beides"},
        {"kein json", "beides"},
        {R"(["hinweise","aus"])", "beides"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The harness is not relaunched between cases, so a mode remembered from the previous case
        // would fail here.
        h.home.writeConfig(c.text);
        EXPECT_EQ(h.hinweise().hinweisModus(), c.mode);
    }
    std::filesystem::remove(file());
    EXPECT_EQ(h.hinweise().hinweisModus(), "beides");
}

TEST_F(HinweisModus, FilesThatAreNotRewritten) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
    };
    const Case cases[] = {
        {"missing", [](const std::string& f) { std::filesystem::remove(f); }},
        {"not_json", [&](const std::string& f) { h.home.writeConfig("{\"url\": "); }},
        {"not_an_object", [&](const std::string& f) { h.home.writeConfig("[1, 2]"); }},
        {"too_big",
         [&](const std::string& f) {
             // The string alone has 1,048,577 characters, one more than 1 MiB. The JSON is valid,
             // so only its size can be the reason for refusing it.
             h.home.writeConfig("{\"x\": \"" + std::string((1 << 20) + 1, 'x') + "\"}");
         }},
        // Copying and writing such a value recurse once a level: it overflowed the stack.
        {"nested_too_deep",
         [&](const std::string& f) {
             // 200,000 brackets are far less than the text of the "too_big" case, so a check of
             // the size alone does not catch this one.
             h.home.writeConfig(R"({"url":"http://h/app","x":)" + std::string(100000, '[') +
                                std::string(100000, ']') + "}");
         }},
        {"a_fifo",
         [](const std::string& f) {
             // Opening a FIFO for reading normally blocks until a writer comes, so code that opens
             // the path without looking at its type would hang here.
             std::filesystem::remove(f);
             ::mkfifo(f.c_str(), 0600);
         }},
        {"a_folder",
         [](const std::string& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         }},
        // The user's own choices: rename in the writable folder would override each.
        {"read_only", [](const std::string& f) { ::chmod(f.c_str(), 0400); }},
        {"hard_linked",
         [&](const std::string& f) { ::link(f.c_str(), (h.home.path() + "/zweiter-name").c_str()); }},
        // Not the user's: a file or a link of another user (made as root only).
        {"someone_elses_file", [](const std::string& f) { ::chown(f.c_str(), 65534, 65534); }},
        {"someone_elses_link",
         [&](const std::string& f) {
             const std::string elsewhere = h.home.path() + "/fremd.json";
             // The target still belongs to the user and only the link changes hands, since lchown
             // does not follow it. The owner of the link itself therefore has to be looked at.
             std::filesystem::rename(f, elsewhere);
             std::filesystem::create_symlink(elsewhere, f);
             ::lchown(f.c_str(), 65534, 65534);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // Giving a file to another user needs root, so these two cases are skipped for anybody
        // else.
        if (::geteuid() != 0 && name.rfind("someone_elses", 0) == 0) continue;
        // Starts each case with a new file, so that the mode, owner, link or file type set by the
        // case before is not carried over.
        std::filesystem::remove_all(file());
        h.home.writeConfig(R"({"url":"http://h/app"})");
        c.prepare(file());
        // The type is asked first because reading the FIFO would block. The question follows
        // links, so for "someone_elses_link" the content of the target is compared.
        const std::string before = std::filesystem::is_regular_file(file()) ? readFile(file()) : "";
        // Without this the alerts of earlier cases would add up and the count of one would fail
        // from the second case on.
        h.alerts.shown.clear();
        modi(trayEntry())[1]->activate();
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_EQ(h.alerts.shown[0].message, "Einstellung ließ sich nicht speichern.");
        if (std::filesystem::is_regular_file(file())) EXPECT_EQ(readFile(file()), before);
        if (name == "read_only") {
            EXPECT_EQ(fileMode(file()), 0400);
        }
        // Renaming a new file onto this path would replace the link by a regular file.
        if (name == "someone_elses_link") {
            EXPECT_TRUE(std::filesystem::is_symlink(file()));
        }
        // A missing file must not be created by the failed switch either.
        EXPECT_EQ(std::filesystem::exists(file()), std::string(c.name) != "missing");
        // Only the file itself (or nothing) is left in the folder: no temporary copy.
        for (const auto& name : dateienImOrdner()) EXPECT_EQ(name, "app.json");
        // None of these files yields a mode of its own, so the menu shows the default "beides".
        // The click on index 1 must leave no mark behind, as nothing was stored.
        EXPECT_EQ(haken(trayEntry()), (std::vector<bool>{false, false, true}));
        std::filesystem::remove(h.home.path() + "/zweiter-name");
        std::filesystem::remove(h.home.path() + "/fremd.json");
    }
    std::filesystem::remove_all(file());
}

TEST_F(HinweisModus, TheFileStaysTheUsersOwnersOnlyAndLinked) {
    // The file holds the password: whatever an editor left it at, the rewrite is 0600.
    ::chmod(file().c_str(), 0644);
    // A copy that a rewrite killed before its rename left behind.
    const std::string liegengeblieben = h.home.path() + "/.orda-zeit/.app.json.k7Qz0a";
    // The temporary stream closes at the end of this statement, so the copy is complete on disk
    // before the switch.
    std::ofstream(liegengeblieben) << readFile(file());
    // "Aus" is already the stored mode. The file is rewritten all the same, which is what brings
    // 0644 back to 0600 and clears the leftover copy.
    modi(trayEntry())[0]->activate();
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_EQ(fileMode(file()), 0600);
    EXPECT_EQ(dateienImOrdner(), std::vector<std::string>{"app.json"});

    // A settings file kept elsewhere and linked: the link stays, its target changes.
    const std::string elsewhere = h.home.path() + "/dotfiles-app.json";
    std::filesystem::rename(file(), elsewhere);
    std::filesystem::create_symlink(elsewhere, file());
    // The rewrite has to resolve the link and replace the target. A rename onto the link's own
    // path would leave the linked file with the old mode.
    modi(trayEntry())[1]->activate();
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(Json::parse(readFile(elsewhere))["hinweise"], "wechsel");
    EXPECT_EQ(fileMode(elsewhere), 0600);
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace orda
