// The tray symbol's state: what the logic tells the status item from the configuration,
// the status poll and an open capture question.
#include <gtest/gtest.h>

#include "fakes/harness.h"

namespace orda {
namespace {

using State = StatusItem::State;

struct StateCase {
    const char* name;
    const char* config;  // nullptr: no app.json
    int status;          // the status poll's answer; 0: no poll
    const char* body;
    bool question;
    State state;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class TrayState : public ::testing::TestWithParam<StateCase> {};

TEST_P(TrayState, FollowsSetupPollAndQuestion) {
    const auto& c = GetParam();
    test::Harness h;
    if (c.config) h.home.writeConfig(c.config);
    h.launch();
    if (c.status) {
        h.status().checkStatus();
        ASSERT_TRUE(h.http.answer("/api/hub/menubar", c.status, c.body));
    }
    if (c.question) {
        innen(h.erf()).erfZustand = Json{{"frage", {{"id", 7}, {"titel", "Woran?"}}}};
        h.status().titelSetzen();
    }
    EXPECT_EQ(h.application.statusItem->state, c.state);
    EXPECT_EQ(h.application.statusItem->statusLine, innen(h.status()).statusLine->title());
}

constexpr const char* kConfig = R"({"url":"http://q.example/app","user":"u","password":"p"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayState,
    ::testing::Values(
        StateCase{"no_configuration", nullptr, 0, "", false, State::notSetUp},
        StateCase{"no_password", R"({"url":"http://q.example/app","user":"u","password":""})",
                  0, "", false, State::notSetUp},
        StateCase{"set_up_before_the_first_poll", kConfig, 0, "", false, State::idle},
        StateCase{"work", kConfig, 200, R"({"status":"arbeit","project":"A"})", false,
                  State::tracking},
        StateCase{"meeting", kConfig, 200, R"({"status":"meeting"})", false, State::tracking},
        StateCase{"pause", kConfig, 200, R"({"status":"pause"})", false, State::paused},
        StateCase{"private", kConfig, 200, R"({"status":"privat"})", false, State::paused},
        StateCase{"nothing_reported", kConfig, 200, R"({})", false, State::idle},
        StateCase{"server_error", kConfig, 500, "", false, State::problem},
        StateCase{"refused", kConfig, 401, "", false, State::problem},
        StateCase{"a_question_outweighs_work", kConfig, 200, R"({"status":"arbeit"})", true,
                  State::question}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orda
