#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "platform/scheduler.h"
#include "platform/system.h"

namespace orda {

// Supervisor of the local tracking agent: finds what it needs, starts it, restarts it with a
// growing delay when it ends, stops it at quit and notices an agent it did not start itself.
class AgentDienst {
public:
    // abgelehnt: the server refused the agent's token (its exit status 3); it waits for a
    // new connect instead of being restarted.
    enum class Stand { laeuft, fremd, aus, ohnePython, ohneZugang, abgelehnt };
    static constexpr int kZugangAbgelehnt = 3;  // the agent's exit status for a refused token

    AgentDienst(Processes& processes, Scheduler& scheduler, SystemLog& log,
                const SystemFacts& facts);
    ~AgentDienst();
    AgentDienst(const AgentDienst&) = delete;
    AgentDienst& operator=(const AgentDienst&) = delete;

    // What stand() needs from the main thread, so the rest can run on a worker thread.
    struct Lage {
        bool laeuft = false;
        std::optional<int> eigenePid;
        bool abgelehnt = false;
    };
    Lage lage() const;
    Stand stand() const { return stand(lage()); }
    Stand stand(const Lage& lage) const;  // any thread

    void start();
    void stopp();
    bool eigenerLaeuft() const { return prozess && prozess->running(); }
    bool fremder() const { return fremder(lage().eigenePid); }
    bool fremder(std::optional<int> eigenePid) const;  // any thread

    std::optional<std::string> python() const;
    std::optional<std::string> skript() const;
    std::string ordner() const;
    std::string einstellungen() const;
    std::string logDatei() const;
    std::string fremdDatei() const;  // the unit of an agent installed to run outside the app
    std::map<std::string, std::string> umgebung() const;
    // Runs a program to completion; blocks; any thread.
    RunResult lauf(const std::string& programm, const std::vector<std::string>& argumente,
                   const std::optional<std::string>& eingabe = std::nullopt,
                   const std::optional<std::map<std::string, std::string>>& umgebung =
                       std::nullopt) const;

    std::shared_ptr<ChildProcess> prozess;
    bool beenden = false;
    TimePoint gestartet;
    double pause = 10.0;
    std::function<void()> geaendert;
    // Told when the server refuses the agent (true) and when a new connect replaced the
    // refused token (false).
    std::function<void(bool abgelehnt)> zugangGeaendert;
    bool abgelehnt() const { return abgelehnt_; }
    // A connect wrote a new token: the refusal is over, start() may run the agent again.
    void neuVerbunden();
    // Fixed places of the interpreter, tried before python3 on PATH.
    std::vector<std::string> kandidaten{"/usr/bin/python3", "/usr/local/bin/python3"};

private:
    void beendet();

    Processes& processes_;
    Scheduler& scheduler_;
    SystemLog& log_;
    const SystemFacts& facts_;
    std::optional<Scheduler::TimerId> neustart_;
    bool abgelehnt_ = false;
    std::shared_ptr<int> lebt_ = std::make_shared<int>(0);  // callbacks hold it weakly
};

}  // namespace orda
