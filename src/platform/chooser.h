#pragma once
#include <string>
#include <vector>

namespace orda {

// A modal question with a pop-up list of choices and a row of buttons.
struct ChooserEntry {
    std::string label;
    bool separatorBefore = false;  // a line in the list above this entry
};

struct ChooserRequest {
    std::string message;
    std::string informative;
    std::vector<ChooserEntry> entries;
    std::vector<std::string> buttons;  // in order; the first is the default
};

struct ChooserResult {
    int button = -1;    // index of the chosen button; -1 when the dialog was closed
    int selected = -1;  // index of the selected entry; -1 without entries
};

class Chooser {
public:
    virtual ~Chooser() = default;
    // Brings the application forward and runs the dialog modally.
    virtual ChooserResult run(const ChooserRequest& request) = 0;
};

}  // namespace orda
