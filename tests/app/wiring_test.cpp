// What App passes between the controllers: each controller's own tests call it directly,
// these go through the paths that cross from one controller to another.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/harness.h"

namespace orda {
namespace {

using test::Harness;

TEST(Wiring, AWebSessionTakenLoadsTodosAndCaptureStateOnce) {
    Harness h;
    h.configure(R"({"url":"http://127.0.0.1:8800/app","user":"","password":""})");
    h.launch();
    h.http.clear();
    Cookie session;
    session.name = "ordaz_s";
    session.domain = "127.0.0.1";
    session.value = "gut";
    h.web().cookies = {session};

    h.fenster().sitzungUebernehmen();
    const HttpRequest* todos = h.http.find("/fokus/tag");
    const HttpRequest* capture = h.http.find("/erfassung/zustand");
    ASSERT_TRUE(todos && capture);
    EXPECT_EQ(todos->header("Cookie"), "ordaz_s=gut");
    EXPECT_EQ(capture->header("Cookie"), "ordaz_s=gut");

    h.http.clear();
    const size_t before = h.http.sent();
    h.fenster().sitzungUebernehmen();  // the same session: nothing new to load
    EXPECT_EQ(h.http.sent(), before);
}

TEST(Wiring, RepliesThatArriveWhileTheTrayMenuIsOpenShowWhenItCloses) {
    Harness h;
    h.configure(R"({"url":"http://h/app","user":"u","password":"p"})");
    h.status().setupStatusItem();
    h.http.clear();
    Menu& menu = *h.application.statusItem->menu;
    auto titles = [&menu] {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) out.push_back(item->title());
        return out;
    };
    const auto closed = titles();

    h.application.statusItem->willOpen();  // older than ten seconds: both load again
    ASSERT_TRUE(h.http.answer("/fokus/tag", 200,
                              R"({"todos":[{"task_id":3,"titel":"Angebot"}],"laeuft":null})"));
    ASSERT_TRUE(h.http.answer("/erfassung/zustand", 200,
                              R"({"frage":{"id":7,"titel":"Woran?","optionen":[]}})"));
    EXPECT_EQ(titles(), closed);  // nothing moves under the pointer

    h.application.statusItem->didClose();
    const auto shown = titles();
    ASSERT_GT(shown.size(), closed.size());
    EXPECT_EQ(shown.front(), "Woran?");  // the capture question on top
    const auto status = std::find(shown.begin(), shown.end(), closed.front());
    ASSERT_NE(status, shown.end());
    ASSERT_GT(shown.end() - status, 3);
    EXPECT_EQ(*(status + 2), "Heute");  // the to-dos right below the status line
    EXPECT_EQ(*(status + 3), "Angebot");
}

TEST(Wiring, TheGlobalShortcutGivesTheShownCardTheKeyboard) {
    Harness h;
    h.configure(R"({"url":"http://h/app","user":"u","password":"p"})");
    h.launch();
    EXPECT_EQ(h.shortcuts.binds, 1);
    EXPECT_EQ(h.shortcuts.id, "karte-beantworten");
    EXPECT_EQ(h.shortcuts.description, "Zur Karte wechseln");
    EXPECT_EQ(h.shortcuts.trigger, "CTRL+ALT+o");
    h.shortcuts.press();  // no card: nothing
    EXPECT_EQ(h.cards.opened, 0);

    h.http.clear();
    h.erf().erfLaden();
    ASSERT_TRUE(h.http.answer("erfassung/zustand", 200,
                              R"({"frage":{"id":7,"titel":"Woran?","art":"kurz",
                                  "optionen":[{"label":"Später"}]}})"));
    ASSERT_TRUE(h.http.answer("buchung/ziele", 200, R"({"gruppen":[]})"));
    ASSERT_TRUE(h.cards.current());
    auto& karte = *h.cards.current();
    h.scheduler.advance(25);
    ASSERT_TRUE(h.karte().geparkt());
    EXPECT_EQ(karte.focused, 0);
    h.shortcuts.press();
    EXPECT_FALSE(h.karte().geparkt());
    EXPECT_EQ(karte.focused, 1);
}

}  // namespace
}  // namespace orda
