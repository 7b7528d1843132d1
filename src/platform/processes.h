#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orda {

struct ProcessSpec {
    std::string program;  // absolute path, never looked up through a shell
    std::vector<std::string> args;
    std::string workingDir;
    std::map<std::string, std::string> extraEnv;  // added to the program's own environment
    bool discardOutput = true;
    // When given, the program's whole environment instead of this process's plus `extraEnv`.
    std::optional<std::map<std::string, std::string>> environment;
    // Standard output and error appended to this file (created with mode 0600 when missing);
    // when it cannot be opened the output is inherited. Empty: as `discardOutput` says.
    std::string appendOutputTo;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual bool running() const = 0;
    virtual void terminate() = 0;  // SIGTERM
    virtual int pid() const { return 0; }  // 0 when unknown
    // Called once on the main context when the process has ended, whatever its status.
    virtual void setOnExit(std::function<void()> ended) {}
    // Its exit status once it has ended by itself (e.g. the agent's 3 "Zugang abgelehnt");
    // empty while it runs, when a signal ended it, or when unknown.
    virtual std::optional<int> exitStatus() const { return std::nullopt; }
};

// A program run to completion: exit status (-1 when it could not start) and its output.
struct RunResult {
    int code = -1;
    std::string text;  // standard output and error together, UTF-8 (invalid bytes replaced)
};

struct SpawnResult {
    std::shared_ptr<ChildProcess> process;  // empty on failure
    std::string error;
};

class Processes {
public:
    virtual ~Processes() = default;
    virtual SpawnResult spawn(const ProcessSpec& spec) = 0;
    // Runs `program` and waits for it. `input`, when given, is written to its standard input
    // followed by one line feed; standard input is closed either way. `environment`, when
    // given, is its whole environment. Blocks the caller; safe on any thread.
    virtual RunResult run(const std::string& program, const std::vector<std::string>& args,
                          const std::optional<std::string>& input,
                          const std::optional<std::map<std::string, std::string>>& environment) {
        return {-1, "Programme lassen sich hier nicht ausführen."};
    }
    // This process's own environment and user id.
    virtual std::map<std::string, std::string> environment() const { return {}; }
    virtual unsigned userId() const { return 0; }
};

}  // namespace orda
