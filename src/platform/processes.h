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
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual bool running() const = 0;
    virtual void terminate() = 0;  // SIGTERM
};

struct SpawnResult {
    std::shared_ptr<ChildProcess> process;  // empty on failure
    std::string error;
};

class Processes {
public:
    virtual ~Processes() = default;
    virtual SpawnResult spawn(const ProcessSpec& spec) = 0;
};

}  // namespace orda
