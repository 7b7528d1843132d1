#pragma once
#include <optional>
#include <string>

#include "platform/preferences.h"

typedef struct _GKeyFile GKeyFile;

namespace orda::desk {

// The user's settings: one key file, rewritten whole after each change. It is read like
// app.json (a regular file of sane size, opened without blocking), and what comes out of
// it is in range: finite numbers, the zoom within what the program sets, frames within
// what a screen can have.
class KeyFilePreferences : public Preferences {
public:
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // `file` empty: $XDG_CONFIG_HOME/de.tannvolk.OrdaViza/settings.ini
    explicit KeyFilePreferences(std::string file = {});
    ~KeyFilePreferences() override;
    KeyFilePreferences(const KeyFilePreferences&) = delete;
    KeyFilePreferences& operator=(const KeyFilePreferences&) = delete;

    std::optional<double> number(const std::string& key) const override;
    void setNumber(const std::string& key, double value) override;
    std::optional<std::string> text(const std::string& key) const override;
    void setText(const std::string& key, const std::string& value) override;

    // Window frames live in their own group, keys name.x, name.y, name.width, name.height.
    std::optional<Frame> frame(const std::string& name) const;
    void setFrame(const std::string& name, const Frame& frame);

    const std::string& file() const { return file_; }

private:
    void save();
    std::string file_;
    GKeyFile* keys_;
};

}  // namespace orda::desk
