// One modal dialog at a time: what happens to alerts asked for while one is open.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "linux/modal_alerts.h"

namespace orda::desk {
namespace {

// Dialogs that "run" by calling what the test lets happen during their loop.
class ScriptedAlerts : public ModalAlerts {
public:
    std::vector<std::string> shown;  // messages, in the order their dialogs opened
    std::map<std::string, std::function<int()>> during;  // runs inside that dialog's loop
    std::vector<std::function<void()>> mainLoop;
    int raised = 0;

    // Runs what was handed to the main loop, also what that hands on.
    void spin() {
        while (!mainLoop.empty()) {
            auto task = std::move(mainLoop.front());
            mainLoop.erase(mainLoop.begin());
            task();
        }
    }

protected:
    int show(const Alert& alert) override {
        shown.push_back(alert.message);
        auto it = during.find(alert.message);
        return it == during.end() ? 0 : it->second();
    }
    std::optional<std::string> showPrompt(const Alert& alert, const std::string& text) override {
        shown.push_back(alert.message);
        return text;
    }
    void raiseOpen() override { ++raised; }
    void later(std::function<void()> task) override { mainLoop.push_back(std::move(task)); }
};

Alert notice(const std::string& message, const std::string& informative = "") {
    return Alert{message, informative, {"OK"}};
}

TEST(ModalAlerts, NoticesAskedForMeanwhileAreShownInOrderAfterTheOpenOneCloses) {
    ScriptedAlerts alerts;
    std::vector<bool> modal;
    alerts.onModal([&](bool running) { modal.push_back(running); });
    const Alert quit{"Zeiterfassung auch beenden?", "", {"Weiterlaufen lassen", "Beenden"}};
    alerts.during[quit.message] = [&] {
        EXPECT_EQ(alerts.run(notice("Download fehlgeschlagen", "Kein Platz")), 0);
        EXPECT_EQ(alerts.run(Alert{"Starten hat nicht geklappt", "", {}}), 0);
        return 1;
    };
    EXPECT_EQ(alerts.run(quit), 1);  // its caller has its answer before anything else shows
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{quit.message}));
    EXPECT_EQ(alerts.waiting(), 2u);

    alerts.spin();
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{quit.message, "Download fehlgeschlagen",
                                                      "Starten hat nicht geklappt"}));
    EXPECT_EQ(alerts.waiting(), 0u);
    // Each dialog held the logic's timers on its own, never two at once.
    EXPECT_EQ(modal, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(ModalAlerts, QuestionsAskedMeanwhileGetTheDismissedAnswerAndRaiseTheOpenDialog) {
    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        int answer;
    };
    const std::vector<Case> cases{
        {"cancel button", {"OK", "Abbrechen"}, 1},
        {"english cancel", {"Übernehmen", "Später", "Cancel"}, 2},
        {"no cancel: the first", {"Weiterlaufen lassen", "Beenden"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAlerts alerts;
        int answer = -1;
        std::optional<std::string> prompted = "unset";
        alerts.during["Download fehlgeschlagen"] = [&] {
            answer = alerts.run(Alert{"Frage", "", c.buttons});
            prompted = alerts.prompt(Alert{"Name?", "", {"OK", "Abbrechen"}}, "x");
            return 0;
        };
        alerts.run(notice("Download fehlgeschlagen"));
        alerts.spin();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(prompted, std::nullopt);
        EXPECT_EQ(alerts.raised, 2);
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Download fehlgeschlagen"}));
    }
}

TEST(ModalAlerts, WaitingNoticesAreBoundedAndARepeatIsShownOnce) {
    ScriptedAlerts alerts;
    alerts.during["Offen"] = [&] {
        alerts.run(notice("Offen"));  // the open one again
        alerts.run(notice("A"));
        alerts.run(notice("A"));
        alerts.run(notice("A", "anders"));  // another reason is news
        for (const char* m : {"B", "C", "D", "E", "F"}) alerts.run(notice(m));
        return 0;
    };
    alerts.run(notice("Offen"));
    EXPECT_EQ(alerts.waiting(), ModalAlerts::kMaxWaiting);
    alerts.spin();
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Offen", "A", "A", "B", "C", "D"}));
}

TEST(ModalAlerts, NoticesArrivingWhileAWaitingOneIsShownFollowIt) {
    ScriptedAlerts alerts;
    alerts.during["eins"] = [&] {
        alerts.run(notice("zwei"));
        return 0;
    };
    alerts.during["zwei"] = [&] {
        alerts.run(notice("drei"));
        return 0;
    };
    // A dialog opened from the main loop before the waiting notice's turn: the notice
    // finds it open and waits for it as well.
    alerts.during["dazwischen"] = [&] {
        alerts.spin();
        return 0;
    };
    alerts.run(notice("eins"));
    ASSERT_EQ(alerts.mainLoop.size(), 1u);
    alerts.mainLoop.insert(alerts.mainLoop.begin(), [&] { alerts.run(notice("dazwischen")); });
    alerts.spin();
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{"eins", "dazwischen", "zwei", "drei"}));
}

// The chooser runs its own dialog loop: it takes the same one-dialog rule and timer hold.
TEST(ModalAlerts, AnotherDialogsLoopRunsUnderTheSameRule) {
    ScriptedAlerts alerts;
    std::vector<bool> modal;
    alerts.onModal([&](bool running) { modal.push_back(running); });
    bool ran = alerts.exclusive([&] {
        EXPECT_EQ(modal, (std::vector<bool>{true}));
        alerts.run(notice("Download fehlgeschlagen"));
        EXPECT_EQ(alerts.run(Alert{"Frage", "", {"Ja", "Abbrechen"}}), 1);
        EXPECT_FALSE(alerts.exclusive([] { ADD_FAILURE() << "second loop inside the first"; }));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(alerts.raised, 2);
    EXPECT_TRUE(alerts.shown.empty());
    alerts.spin();
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Download fehlgeschlagen"}));
    EXPECT_EQ(modal, (std::vector<bool>{true, false, true, false}));

    alerts.during["Offen"] = [&] {
        EXPECT_FALSE(alerts.exclusive([] { ADD_FAILURE() << "chooser inside an alert"; }));
        return 0;
    };
    alerts.run(notice("Offen"));
    EXPECT_EQ(alerts.raised, 3);
}

}  // namespace
}  // namespace orda::desk
