#pragma once
#include <optional>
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
    // With a text field (320 × 24, holding `text`, focused): the text when the
    // first button was chosen, else nothing.
    virtual std::optional<std::string> prompt(const Alert& alert, const std::string& text) {
        return std::nullopt;
    }
};

}  // namespace orda
