// The agent supervisor with real child processes (GSubprocess) on a GLib main loop.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/harness.h"
#include "linux/gio_processes.h"
#include "linux/glib_scheduler.h"
#include "setup/agent_dienst.h"

namespace orda {
namespace {

// Runs the main loop until `done` holds or `seconds` have passed.
template <class F>
bool until(F done, double seconds = 10) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    return done();
}

// Real timers, with delays shortened a hundredfold so the restart policy shows in a test.
class FastScheduler : public Scheduler {
public:
    TimePoint now() const override {
        return start_ + std::chrono::duration_cast<Clock::duration>((Clock::now() - start_) * 100);
    }
    void post(std::function<void()> task) override { real_.post(std::move(task)); }
    TimerId after(double s, std::function<void()> task) override {
        delays.push_back(s);
        return real_.after(s / 100, std::move(task));
    }
    TimerId every(double s, std::function<void()> task) override {
        return real_.every(s / 100, std::move(task));
    }
    void cancel(TimerId id) override { real_.cancel(id); }
    std::vector<double> delays;

private:
    desk::GlibScheduler real_;
    TimePoint start_ = Clock::now();
};

TEST(RealLauf, InputThenEndOfInput) {
    desk::GioProcesses processes;
    // The child reports exactly what it read up to the end of its input.
    auto r = processes.run("/usr/bin/python3",
                           {"-c", "import sys; print(repr(sys.stdin.buffer.read()))"}, "abc",
                           std::nullopt);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "b'abc\\n'\n");

    r = processes.run("/usr/bin/python3", {"-c", "import sys; print(repr(sys.stdin.read()))"},
                      std::nullopt, std::nullopt);
    EXPECT_EQ(r.text, "''\n");
}

TEST(RealLauf, StatusOutputAndEnvironment) {
    desk::GioProcesses processes;
    auto r = processes.run("/bin/sh", {"-c", "echo out; echo err >&2; printf '\\377'; exit 3"},
                           std::nullopt, std::nullopt);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text, "out\nerr\n\xEF\xBF\xBD");  // invalid UTF-8 replaced

    r = processes.run("/usr/bin/env", {}, std::nullopt, std::map<std::string, std::string>{{"A", "1"}});
    EXPECT_EQ(r.text, "A=1\n");

    r = processes.run("/nonexistent/program", {}, "x", std::nullopt);
    EXPECT_EQ(r.code, -1);
    EXPECT_FALSE(r.text.empty());
}

struct RealAgent : ::testing::Test {
    void SetUp() override {
        g_setenv("ORDAZ_PROBE", "1", TRUE);  // other agents on this machine are not ours to see
        system.home = home.path();
        system.resources = home.path() + "/res";
        agent.kandidaten = {"/usr/bin/python3"};
        test::writeFile(agent.einstellungen(), "{}", 0600);
    }
    void TearDown() override { g_unsetenv("ORDAZ_PROBE"); }
    void script(const std::string& body) {
        test::writeFile(system.resources + "/agent/tracker.py", body);
    }
    int lines(const std::string& word) {
        const std::string log = test::readFile(agent.logDatei());
        int n = 0;
        for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) ++n;
        return n;
    }

    test::TempHome home;
    test::FakeSystem system;
    desk::GioProcesses processes;
    FastScheduler scheduler;
    AgentDienst agent{processes, scheduler, system, system};
};

TEST_F(RealAgent, CrashingAgentIsRestartedWithItsOutputInTheLog) {
    script("import os, sys\nprint('gestartet', os.environ['ORDAZ_CONFIG'], sys.argv[1:])\n"
           "sys.exit(1)\n");
    int changes = 0;
    agent.geaendert = [&] { ++changes; };
    agent.start();
    ASSERT_TRUE(agent.prozess);
    EXPECT_GT(agent.prozess->pid(), 0);
    ASSERT_TRUE(until([&] { return lines("gestartet") >= 3; }, 20)) << test::readFile(agent.logDatei());
    EXPECT_EQ(scheduler.delays.at(0), 20);
    EXPECT_EQ(scheduler.delays.at(1), 40);
    EXPECT_EQ(test::fileMode(agent.logDatei()), 0600);
    EXPECT_NE(test::readFile(agent.logDatei()).find(agent.einstellungen() + " ['run']"),
              std::string::npos);
    EXPECT_GE(changes, 5);  // each start and each end

    agent.stopp();
    const size_t restarts = scheduler.delays.size();
    until([&] { return !agent.prozess; }, 5);
    until([] { return false; }, 0.5);
    EXPECT_EQ(scheduler.delays.size(), restarts);
}

TEST_F(RealAgent, ExistingLogKeepsItsModeAndContent) {
    test::writeFile(agent.logDatei(), "früher\n", 0640);
    script("import time\nprint('gestartet')\ntime.sleep(30)\n");
    agent.start();
    ASSERT_TRUE(until([&] { return lines("gestartet") == 1; }));
    EXPECT_EQ(test::readFile(agent.logDatei()), "früher\ngestartet\n");
    EXPECT_EQ(test::fileMode(agent.logDatei()), 0640);
    EXPECT_TRUE(agent.eigenerLaeuft());
    agent.stopp();  // a polite SIGTERM ends it
    EXPECT_TRUE(until([&] { return !agent.prozess; }));
}

TEST_F(RealAgent, AgentThatNeverStartsIsLogged) {
    script("print('gestartet')\n");
    const std::string broken = home.path() + "/bin/python3";
    test::writeFile(broken, "#!/nonexistent/interpreter\n", 0755);
    agent.kandidaten = {broken};
    int changes = 0;
    agent.geaendert = [&] { ++changes; };
    agent.start();
    EXPECT_FALSE(agent.prozess);
    ASSERT_EQ(system.lines.size(), 1u);
    EXPECT_EQ(system.lines[0].rfind("Agent startet nicht: ", 0), 0u) << system.lines[0];
    EXPECT_EQ(changes, 1);
    until([] { return false; }, 0.5);
    EXPECT_TRUE(scheduler.delays.empty());
}

TEST_F(RealAgent, ForeignAgentFoundByPgrep) {
    g_unsetenv("ORDAZ_PROBE");
    const std::string other = home.path() + "/other/tracker.py";
    test::writeFile(other, "import time\ntime.sleep(30)\n");
    ProcessSpec spec;
    spec.program = "/usr/bin/python3";
    spec.args = {other, "run"};
    auto started = processes.spawn(spec);
    ASSERT_TRUE(started.process);
    EXPECT_TRUE(agent.fremder());
    EXPECT_EQ(agent.stand(), AgentDienst::Stand::fremd);
    started.process->terminate();
    until([&] { return !started.process->running(); });
}

}  // namespace
}  // namespace orda
