// The agent supervisor with real child processes (GSubprocess) on a GLib main loop.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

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
    // Asked once more after the loop, so a condition met by the last iteration counts even when
    // the time is up. A condition that is always false turns the call into a pause in which the
    // loop keeps running.
    return done();
}

// Real timers, with delays shortened a hundredfold so the restart policy shows in a test.
class FastScheduler : public Scheduler {
public:
    // Time runs a hundredfold too, to match the shortened delays: 0.2 s after construction this
    // reads 20 s past start_, the moment at which a delay of 20 is due.
    TimePoint now() const override {
        return start_ + std::chrono::duration_cast<Clock::duration>((Clock::now() - start_) * 100);
    }
    void post(std::function<void()> task) override { real_.post(std::move(task)); }
    // Records the delay as asked for, before shortening it: after(20, ...) appends 20 and fires
    // after 0.2 s.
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
    // Standard output and standard error share one text, in the order written. \377 is the byte
    // 0xFF, which no valid UTF-8 contains, so it turns into U+FFFD, three bytes long.
    EXPECT_EQ(r.text, "out\nerr\n\xEF\xBF\xBD");  // invalid UTF-8 replaced

    r = processes.run("/usr/bin/env", {}, std::nullopt, std::map<std::string, std::string>{{"A", "1"}});
    EXPECT_EQ(r.text, "A=1\n");

    // A program that cannot be started is reported through the result, as code -1 with a reason in
    // the text, not by an exception.
    r = processes.run("/nonexistent/program", {}, "x", std::nullopt);
    EXPECT_EQ(r.code, -1);
    EXPECT_FALSE(r.text.empty());
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(RealLauf, ChildThatOutlastsTheDeadlineIsEnded) {
    desk::GioProcesses::Grenzen grenzen;
    grenzen.laufzeit = std::chrono::milliseconds(500);
    grenzen.ausgabe = 1000;
    desk::GioProcesses processes(grenzen);
    const std::string cut = "Abgebrochen: das Programm hat nicht rechtzeitig geendet.\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The exit status, or the number of the signal when one ended the child.
        int code;
        std::string text;
        double within;
    };
    // exec puts the program in the shell's place, so the signal reaches sleep or yes itself. An
    // ignored signal stays ignored across exec, which leaves SIGKILL for the third case; its 3.5 s
    // allow for the wait between the two signals. In the last case the background sleep inherits
    // the output, so waiting for the end of the output would take 30 s.
    const Case cases[] = {
        {"sleeps", {"-c", "exec sleep 30"}, SIGTERM, cut, 1.5},
        // The connect command says why it stops when the deadline's SIGTERM reaches it.
        {"says why",
         {"-c", "trap 'kill $!; echo Nicht umgestellt: abgebrochen; exit 1' TERM; echo wartet; "
                "sleep 30 & wait"},
         1, "wartet\nNicht umgestellt: abgebrochen\n" + cut, 1.5},
        {"ignores SIGTERM", {"-c", "trap '' TERM; exec sleep 30"}, SIGKILL, cut, 3.5},
        {"endless output", {"-c", "exec yes"}, SIGTERM, std::string(999, 'y') + "\n" + cut, 1.5},
        // Ended in time, but a process it left behind holds the output open.
        {"leaves a child", {"-c", "echo fertig; sleep 30 &"}, 0, "fertig\n", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        auto r = processes.run("/bin/sh", c.args, std::nullopt, std::nullopt);
        EXPECT_LT(seconds(start), c.within);
        EXPECT_EQ(r.code, c.code);
        if (std::string(c.name) == "endless output") {
            // Cut to the limit ("y\n" five hundred times), then the note.
            EXPECT_EQ(r.text.size(), 1000 + cut.size());
            EXPECT_EQ(r.text.substr(1000), cut);
        } else {
            EXPECT_EQ(r.text, c.text);
        }
    }
}

TEST(RealLauf, QuitEndsRunningChildrenAndRefusesNewOnes) {
    desk::GioProcesses processes;  // the real deadline: only the quit ends it
    RunResult result;
    // run blocks its caller until the child has ended, so it needs a thread of its own while this
    // one quits.
    std::thread worker([&] {
        result = processes.run("/bin/sh", {"-c", "echo läuft; sleep 60"}, std::nullopt, std::nullopt);
    });
    g_usleep(300000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(processes.beenden(std::chrono::seconds(3)));
    EXPECT_LT(seconds(start), 1.5);
    // result belongs to the worker until the join; reading it earlier would be a data race.
    worker.join();
    EXPECT_EQ(result.code, SIGTERM);
    EXPECT_EQ(result.text, "läuft\nAbgebrochen: die App wird beendet.\n");
    const auto later = processes.run("/bin/true", {}, std::nullopt, std::nullopt);
    EXPECT_EQ(later.code, -1);
}

TEST(RealSpawn, ExitStatusOnceEnded) {
    // The supervisor tells the agent's "access refused" (3) from a crash or a kill.
    desk::GioProcesses processes;
    // An empty optional stands for an end by signal, which keeps it apart from status 0.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"exit 3", 3}, {"exit 0", 0}, {"kill -KILL $$", std::nullopt}};
    for (const auto& [script, status] : cases) {
        SCOPED_TRACE(script);
        ProcessSpec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", script};
        auto child = processes.spawn(spec).process;
        ASSERT_TRUE(child);
        bool ended = false;
        std::optional<int> seen = -100;
        child->setOnExit([&] { ended = true, seen = child->exitStatus(); });
        ASSERT_TRUE(until([&] { return ended; }, 5));
        EXPECT_EQ(seen, status);
    }
}

TEST(RealLog, RotatesBeforeTheLimitAndKeepsOneOlderFile) {
    test::TempHome home;
    const std::string log = home.path() + "/agent.log";
    desk::GioProcesses::Grenzen grenzen;
    grenzen.logGroesse = 200 * 1024;
    desk::GioProcesses processes(grenzen);
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "exec yes 'eine Zeile'"};  // as fast as the disk takes it
    spec.appendOutputTo = log;
    auto child = processes.spawn(spec).process;
    ASSERT_TRUE(child);
    g_usleep(1500000);
    child->terminate();
    EXPECT_TRUE(processes.beenden(std::chrono::seconds(3)));
    ASSERT_TRUE(until([&] { return !child->running(); }, 5));
    for (const auto& file : {log, log + ".1"}) {
        SCOPED_TRACE(file);
        const std::string text = test::readFile(file);
        // The limit of 204800 bytes holds for both files, so the switch comes before the write
        // that would pass it, not after.
        EXPECT_LE(text.size(), grenzen.logGroesse);
        EXPECT_GT(text.size(), 0u);
        EXPECT_EQ(test::fileMode(file), 0600);
    }
    // Counts the directory's entries: the log, its ".1" and nothing else, however often the log
    // was rotated.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()),
                            std::filesystem::directory_iterator()), 2);
}

TEST(RealLog, LastLinesReachTheLogAtQuitWithoutTheMainLoop) {
    test::TempHome home;
    const std::string log = home.path() + "/agent.log";
    desk::GioProcesses processes;
    ProcessSpec spec;
    spec.program = "/bin/sh";
    // The shell runs a trap only once its foreground command has ended, so sleep goes to the
    // background and wait is interrupted at once. The 0.3 s make the last line appear after
    // terminate, while beenden is waiting.
    spec.args = {"-c", "trap 'kill $!; sleep 0.3; echo Beendet.; exit 0' TERM; echo Läuft; sleep 30 & wait"};
    spec.appendOutputTo = log;
    auto child = processes.spawn(spec).process;
    ASSERT_TRUE(child);
    g_usleep(300000);
    child->terminate();
    // As at quit: the main loop has ended, nothing iterates it any more.
    EXPECT_TRUE(processes.beenden(std::chrono::seconds(3)));
    // Read right after beenden with no loop iteration between, so the last line must be in the
    // file by the time it returns.
    EXPECT_EQ(test::readFile(log), "Läuft\nBeendet.\n");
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
    // Counts occurrences of word, not lines, and reads the log afresh on each call, which suits
    // polling through until.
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
    // Declared last and so destroyed first, while the processes, the scheduler and the system it
    // works with still exist. system fills two of the parameters.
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
    // Three starts lie behind two waits, 20 s and 40 s, which take 0.6 s here.
    ASSERT_TRUE(until([&] { return lines("gestartet") >= 3; }, 20)) << test::readFile(agent.logDatei());
    EXPECT_EQ(scheduler.delays.at(0), 20);
    EXPECT_EQ(scheduler.delays.at(1), 40);
    EXPECT_EQ(test::fileMode(agent.logDatei()), 0600);
    EXPECT_NE(test::readFile(agent.logDatei()).find(agent.einstellungen() + " ['run']"),
              std::string::npos);
    // At the third line there have been three starts and two ends; the third end may already be
    // counted too.
    EXPECT_GE(changes, 5);  // each start and each end

    agent.stopp();
    const size_t restarts = scheduler.delays.size();
    until([&] { return !agent.prozess; }, 5);
    // Half a second is 50 s for the scheduler. A restart planned after the stop would add an entry
    // to delays.
    until([] { return false; }, 0.5);
    EXPECT_EQ(scheduler.delays.size(), restarts);
}

TEST_F(RealAgent, ExistingLogKeepsItsModeAndContent) {
    // 0640 differs from the 0600 of a newly made log, so a mode reset on opening would show.
    test::writeFile(agent.logDatei(), "früher\n", 0640);
    // Python holds back output that does not go to a terminal, and the script sleeps without
    // flushing; the line is seen within 10 s just when the agent runs unbuffered.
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
    // The file exists and is executable, but its interpreter is missing, so the failure comes at
    // exec and not when looking for a candidate.
    test::writeFile(broken, "#!/nonexistent/interpreter\n", 0755);
    agent.kandidaten = {broken};
    int changes = 0;
    agent.geaendert = [&] { ++changes; };
    agent.start();
    EXPECT_FALSE(agent.prozess);
    ASSERT_EQ(system.lines.size(), 1u);
    EXPECT_EQ(system.lines[0].rfind("Agent startet nicht: ", 0), 0u) << system.lines[0];
    EXPECT_EQ(changes, 1);
    // An agent that crashed is started again after a delay; one that could not be started leaves
    // no timer behind.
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
