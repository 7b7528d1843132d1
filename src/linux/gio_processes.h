#pragma once
#include "platform/processes.h"

namespace orda::desk {

// Child processes through GSubprocess: an argument vector, never a shell.
class GioProcesses : public Processes {
public:
    GioProcesses();
    SpawnResult spawn(const ProcessSpec& spec) override;
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& input,
                  const std::optional<std::map<std::string, std::string>>& environment) override;
    std::map<std::string, std::string> environment() const override;
    unsigned userId() const override;
};

}  // namespace orda::desk
