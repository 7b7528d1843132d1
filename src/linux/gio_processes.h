#pragma once
#include "platform/processes.h"

namespace orda::desk {

// Child processes through GSubprocess: an argument vector, never a shell.
class GioProcesses : public Processes {
public:
    SpawnResult spawn(const ProcessSpec& spec) override;
};

}  // namespace orda::desk
