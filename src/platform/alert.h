#pragma once
#include <string>
#include <vector>

namespace orda {

struct Alert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;  // the first is the default; none means "OK"
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Runs modally; answers the index of the chosen button.
    virtual int run(const Alert& alert) = 0;
};

}  // namespace orda
