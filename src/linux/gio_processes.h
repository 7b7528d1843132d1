#pragma once
#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/processes.h"

namespace orda::desk {

// Child processes through GSubprocess: an argument vector, never a shell.
class GioProcesses : public Processes {
public:
    struct Grenzen {
        // A `run` child still running after this long is ended (SIGTERM, SIGKILL 2 s later).
        std::chrono::milliseconds laufzeit = std::chrono::seconds(25);
        // A log file (`appendOutputTo`) is renamed to NAME.1 before it would grow past this.
        size_t logGroesse = size_t(4) << 20;
        // Output of a `run` child kept beyond this is dropped.
        size_t ausgabe = size_t(1) << 20;
    };
    GioProcesses();
    explicit GioProcesses(Grenzen grenzen);
    SpawnResult spawn(const ProcessSpec& spec) override;
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& input,
                  const std::optional<std::map<std::string, std::string>>& environment) override;
    std::map<std::string, std::string> environment() const override;
    unsigned userId() const override;

    // At quit: ends every `run` child now (its caller gets the output so far) and refuses new
    // ones, then waits at most `hoechstens` for the running calls to return and for spawned
    // children's output to reach their logs. True when all that ended in time.
    bool beenden(std::chrono::milliseconds hoechstens);

    // Shared with running calls and log copies, which may outlive this object.
    struct Laeufe;

private:
    Grenzen grenzen_;
    std::shared_ptr<Laeufe> laeufe_;
};

}  // namespace orda::desk
