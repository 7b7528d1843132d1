#pragma once
#include <string>
#include <vector>

namespace orda {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void log(const std::string& line) = 0;
};

// Facts about the user's desktop that the logic reads.
class SystemFacts {
public:
    virtual ~SystemFacts() = default;
    virtual std::vector<std::string> preferredLanguages() const = 0;
    virtual bool reduceTransparency() const = 0;
    virtual std::string homeDir() const = 0;
    virtual std::string downloadsDir() const = 0;
    // The application's resources folder (agent/tracker.py, adresse.txt); "" when unknown.
    virtual std::string resourcesDir() const { return {}; }
};

}  // namespace orda
