#include <gtest/gtest.h>

#include "fakes/harness.h"
#include "setup/agent_dienst.h"

namespace orda {
namespace {

using Stand = AgentDienst::Stand;

// The supervisor on fakes, with an interpreter and an agent script of its own.
struct AgentFixture {
    AgentFixture() {
        system.home = home.path();
        system.resources = home.path() + "/res";
        test::writeFile(system.resources + "/agent/tracker.py", "# agent\n");
        interpreter = home.path() + "/bin/python3";
        test::writeFile(interpreter, "#!/bin/sh\n", 0755);
        processes.env = {{"PATH", home.path() + "/nothing"}, {"HOME", home.path()}};
        agent.kandidaten = {interpreter};
        agent.geaendert = [this] { ++changes; };
    }
    void connect() { test::writeFile(agent.einstellungen(), "{}", 0600); }
    void pgrepAnswers(std::string output) {
        processes.answer = [output](const std::string& program, const std::vector<std::string>&) {
            return RunResult{program == "/usr/bin/pgrep" ? 0 : -1, output};
        };
    }

    test::TempHome home;
    test::FakeScheduler scheduler;
    test::FakeSystem system;
    test::FakeProcesses processes;
    std::string interpreter;
    AgentDienst agent{processes, scheduler, system, system};
    int changes = 0;
};

struct FremdCase {
    const char* name;
    bool unitFile;
    const char* probe;  // nullptr: not set
    const char* pgrep;  // nullptr: pgrep cannot run
    bool ownProcess;
    bool expected;
    bool pgrepRuns;
};

class Fremder : public ::testing::TestWithParam<FremdCase> {};

TEST_P(Fremder, ReadsUnitFileProbeSwitchAndProcessList) {
    const auto& c = GetParam();
    AgentFixture f;
    if (c.unitFile) test::writeFile(f.agent.fremdDatei(), "[Unit]\n");
    if (c.probe) f.processes.env["ORDAZ_PROBE"] = c.probe;
    if (c.pgrep) f.pgrepAnswers(c.pgrep);
    std::optional<int> own;
    if (c.ownProcess) own = 4000;
    EXPECT_EQ(f.agent.fremder(own), c.expected);
    if (c.pgrepRuns) {
        ASSERT_EQ(f.processes.runs.size(), 1u);
        EXPECT_EQ(f.processes.runs[0].program, "/usr/bin/pgrep");
        EXPECT_EQ(f.processes.runs[0].args,
                  (std::vector<std::string>{"-U", "1000", "-f", "tracker\\.py run"}));
        EXPECT_FALSE(f.processes.runs[0].input);
    } else {
        EXPECT_TRUE(f.processes.runs.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fremder,
    ::testing::Values(
        FremdCase{"unit_file_wins_over_probe", true, "1", "", false, true, false},
        FremdCase{"probe_skips_process_search", false, "1", "777\n", false, false, false},
        FremdCase{"probe_zero_still_searches", false, "0", "777\n", false, true, true},
        FremdCase{"probe_true_still_searches", false, "true", "777\n", false, true, true},
        FremdCase{"other_agent_without_own", false, nullptr, "777\n", false, true, true},
        FremdCase{"only_own_agent", false, nullptr, "4000\n", true, false, true},
        FremdCase{"own_and_other_agent", false, nullptr, "4000\n777\n", true, true, true},
        FremdCase{"empty_lines_ignored", false, nullptr, "\n4000\n\n", true, false, true},
        FremdCase{"nothing_found", false, nullptr, "", false, false, true},
        FremdCase{"pgrep_cannot_run", false, nullptr, nullptr, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct StandCase {
    const char* name;
    bool ownRunning;
    bool foreign;
    bool python;
    bool settings;
    Stand expected;
};

class StandOrder : public ::testing::TestWithParam<StandCase> {};

TEST_P(StandOrder, FirstMatchWins) {
    const auto& c = GetParam();
    AgentFixture f;
    f.pgrepAnswers(c.foreign ? "777\n" : "");
    if (!c.python) f.agent.kandidaten = {f.home.path() + "/missing/python3"};
    if (c.settings) f.connect();
    if (c.ownRunning) f.agent.prozess = std::make_shared<test::FakeChild>();
    EXPECT_EQ(f.agent.stand(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandOrder,
    ::testing::Values(StandCase{"own_running_despite_others", true, true, false, false, Stand::laeuft},
                      StandCase{"foreign", false, true, true, true, Stand::fremd},
                      StandCase{"no_python_even_when_connected", false, false, false, true,
                                Stand::ohnePython},
                      StandCase{"connected", false, false, true, true, Stand::aus},
                      StandCase{"not_connected", false, false, true, false, Stand::ohneZugang}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentPython, FixedPlacesThenAbsolutePathEntries) {
    AgentFixture f;
    const std::string plain = f.home.path() + "/plain/python3";
    test::writeFile(plain, "", 0644);  // not executable
    const std::string onPath = f.home.path() + "/path/python3";
    test::writeFile(onPath, "#!/bin/sh\n", 0755);
    f.agent.kandidaten = {plain, f.interpreter};
    EXPECT_EQ(f.agent.python(), f.interpreter);

    f.agent.kandidaten = {plain};
    f.processes.env["PATH"] = "relative:" + f.home.path() + "/plain:" + f.home.path() + "/path";
    EXPECT_EQ(f.agent.python(), onPath);
    f.processes.env["PATH"] = "";
    EXPECT_EQ(f.agent.python(), std::nullopt);
}

TEST(AgentStart, LaunchesWithEnvironmentAndLog) {
    AgentFixture f;
    f.connect();
    f.agent.start();
    ASSERT_EQ(f.processes.spawned.size(), 1u);
    const auto& spec = f.processes.spawned[0];
    EXPECT_EQ(spec.program, f.interpreter);
    EXPECT_EQ(spec.args, (std::vector<std::string>{*f.agent.skript(), "run"}));
    EXPECT_EQ(spec.appendOutputTo, f.home.path() + "/.orda-zeit/agent.log");
    ASSERT_TRUE(spec.environment);
    const auto& env = *spec.environment;
    EXPECT_EQ(env.at("ORDAZ_CONFIG"), f.home.path() + "/.orda-zeit/config.json");
    EXPECT_EQ(env.at("PYTHONDONTWRITEBYTECODE"), "1");
    EXPECT_EQ(env.at("PYTHONUNBUFFERED"), "1");
    EXPECT_EQ(env.at("PYTHONIOENCODING"), "utf-8");
    EXPECT_EQ(env.at("HOME"), f.home.path());  // the app's own environment goes along
    EXPECT_TRUE(f.agent.eigenerLaeuft());
    EXPECT_EQ(f.changes, 1);

    f.agent.start();  // already running
    EXPECT_EQ(f.processes.spawned.size(), 1u);
    EXPECT_EQ(f.changes, 1);
}

TEST(AgentStart, NothingWithoutWhatItNeeds) {
    {
        AgentFixture f;  // not connected
        f.agent.start();
        EXPECT_TRUE(f.processes.spawned.empty());
        EXPECT_EQ(f.changes, 0);
    }
    {
        AgentFixture f;
        f.connect();
        f.system.resources = f.home.path() + "/elsewhere";  // no script
        f.agent.start();
        EXPECT_TRUE(f.processes.spawned.empty());
    }
    {
        AgentFixture f;
        f.connect();
        f.pgrepAnswers("777\n");  // a foreign agent
        f.agent.start();
        EXPECT_TRUE(f.processes.spawned.empty());
        EXPECT_EQ(f.changes, 0);
    }
}

TEST(AgentStart, FailedLaunchIsLoggedAndNotRetried) {
    AgentFixture f;
    f.connect();
    f.processes.failWith = "Permission denied";
    f.agent.start();
    EXPECT_EQ(f.system.lines, (std::vector<std::string>{"Agent startet nicht: Permission denied"}));
    EXPECT_EQ(f.changes, 1);
    EXPECT_FALSE(f.agent.prozess);
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
}

TEST(AgentRestart, BackoffOnVirtualTime) {
    AgentFixture f;
    f.connect();
    f.agent.start();
    auto endAfter = [&](double seconds) {
        f.scheduler.advance(seconds);
        f.processes.children.back()->end();
        f.scheduler.runPosted();
    };
    auto restartsAfter = [&](double delay) {
        const size_t before = f.processes.spawned.size();
        f.scheduler.advance(delay - 0.1);
        EXPECT_EQ(f.processes.spawned.size(), before) << "too early for " << delay;
        f.scheduler.advance(0.2);
        EXPECT_EQ(f.processes.spawned.size(), before + 1) << "not restarted after " << delay;
    };
    endAfter(300);
    EXPECT_FALSE(f.agent.prozess);
    EXPECT_EQ(f.changes, 2);  // start and end
    restartsAfter(20);
    endAfter(300);
    restartsAfter(40);
    endAfter(11 * 60);  // a long run starts the delays over
    restartsAfter(10);
    endAfter(1);
    restartsAfter(20);
    for (double expected : {40, 80, 160, 300, 300}) {
        endAfter(1);
        restartsAfter(expected);
    }
}

TEST(AgentRestart, ARefusedAgentWaitsForANewConnect) {
    AgentFixture f;
    f.connect();
    std::vector<bool> told;
    f.agent.zugangGeaendert = [&](bool abgelehnt) { told.push_back(abgelehnt); };
    f.agent.start();
    f.processes.children.back()->end(AgentDienst::kZugangAbgelehnt);
    f.scheduler.runPosted();
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(f.agent.stand(), Stand::abgelehnt);
    f.scheduler.advance(3600);  // no restart loop that the server would refuse again
    f.agent.start();            // nor at the next launch's start
    EXPECT_EQ(f.processes.spawned.size(), 1u);

    f.agent.neuVerbunden();  // a connect wrote a fresh token
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.agent.stand(), Stand::aus);
    f.agent.start();
    EXPECT_EQ(f.processes.spawned.size(), 2u);

    // Any other end is a crash: restarted as before.
    f.processes.children.back()->end(1);
    f.scheduler.runPosted();
    f.scheduler.advance(21);
    EXPECT_EQ(f.processes.spawned.size(), 3u);
    EXPECT_EQ(told.size(), 2u);
}

TEST(AgentRestart, StoppWhileWaitingEndsTheChain) {
    AgentFixture f;
    f.connect();
    f.agent.start();
    f.processes.children.back()->end();
    f.scheduler.runPosted();
    f.agent.stopp();
    f.scheduler.advance(400);
    EXPECT_EQ(f.processes.spawned.size(), 1u);
    f.agent.start();
    EXPECT_EQ(f.processes.spawned.size(), 1u);
}

TEST(AgentRestart, StoppTerminatesAndDoesNotRestart) {
    AgentFixture f;
    f.connect();
    f.agent.start();
    auto child = f.processes.children.back();
    f.agent.stopp();
    EXPECT_EQ(child->terminations, 1);
    child->end();
    f.scheduler.runPosted();
    f.scheduler.advance(400);
    EXPECT_EQ(f.processes.spawned.size(), 1u);
    EXPECT_EQ(f.changes, 2);
}

TEST(AgentRestart, EndAfterSupervisorIsGoneIsHarmless) {
    std::shared_ptr<test::FakeChild> child;
    {
        AgentFixture f;
        f.connect();
        f.agent.start();
        child = f.processes.children.back();
    }
    child->end();  // the supervisor and its scheduler are gone: nothing may touch them
    EXPECT_FALSE(child->alive);
}

}  // namespace
}  // namespace orda
