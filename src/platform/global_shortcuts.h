#pragma once
#include <functional>
#include <string>

namespace orda {

// A key combination the desktop watches for the program, also while another program has
// the keyboard.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Asks the desktop for the shortcut `id`, shown to the user as `description`, with
    // `trigger` as the suggested keys (the XDG form, "CTRL+ALT+o"); the desktop or the
    // user decides the keys. `activated` runs on the main context at each press. Where
    // the desktop offers no such thing, or the user declines, nothing happens.
    virtual void bind(const std::string& id, const std::string& description,
                      const std::string& trigger, std::function<void()> activated) = 0;
};

}  // namespace orda
