#pragma once
#include <memory>

#include "platform/processes.h"

namespace orda {

// Supervisor of the local tracking agent.
class AgentDienst {
public:
    // The agent this application started itself is running.
    bool eigenerLaeuft() const { return prozess && prozess->running(); }
    void stopp() {
        if (prozess) prozess->terminate();
    }

    std::shared_ptr<ChildProcess> prozess;
};

}  // namespace orda
