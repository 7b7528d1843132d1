#include "linux/keyfile_preferences.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "linux/glib_util.h"
#include "platform/datei.h"

namespace orda::desk {

namespace {
constexpr const char* kSettings = "Einstellungen";
constexpr const char* kFrames = "Fenster";
// A few frames and numbers: anything larger is not a file this program wrote.
constexpr size_t kMaxBytes = 64 * 1024;
constexpr int kMaxPixels = 32767;

struct Range {
    const char* key;
    double min, max;
};
// The ranges the program's own setters keep to (the page zoom: commands' setZoom).
constexpr Range kRanges[] = {{"zoom", 0.8, 2.0}};
}  // namespace

KeyFilePreferences::KeyFilePreferences(std::string file)
    : file_(std::move(file)), keys_(g_key_file_new()) {
    if (file_.empty()) {
        GChars path(g_build_filename(g_get_user_config_dir(), kAppId, "settings.ini", nullptr));
        file_ = path.get();
    }
    // Read like app.json: a FIFO would block the start, a huge file flood it. A missing or
    // broken file just means no settings yet.
    std::string grund;
    auto stand = Datei::lesen(file_, kMaxBytes, &grund);
    if (!stand) {
        if (!grund.empty()) g_warning("settings %s ignored: %s", file_.c_str(), grund.c_str());
        return;
    }
    g_key_file_load_from_data(keys_, stand->text.data(), stand->text.size(),
                              G_KEY_FILE_KEEP_COMMENTS, nullptr);
}

KeyFilePreferences::~KeyFilePreferences() { g_key_file_free(keys_); }

std::optional<double> KeyFilePreferences::number(const std::string& key) const {
    GError* error = nullptr;
    double value = g_key_file_get_double(keys_, kSettings, key.c_str(), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    // The file is the user's to edit: inf or nan is no setting, and a number the program
    // would never have written is brought into its range.
    if (!std::isfinite(value)) return std::nullopt;
    for (const auto& range : kRanges)
        if (key == range.key) return std::clamp(value, range.min, range.max);
    return value;
}

void KeyFilePreferences::setNumber(const std::string& key, double value) {
    g_key_file_set_double(keys_, kSettings, key.c_str(), value);
    save();
}

std::optional<std::string> KeyFilePreferences::text(const std::string& key) const {
    GChars value(g_key_file_get_string(keys_, kSettings, key.c_str(), nullptr));
    if (!value) return std::nullopt;
    return std::string(value.get());
}

void KeyFilePreferences::setText(const std::string& key, const std::string& value) {
    g_key_file_set_string(keys_, kSettings, key.c_str(), value.c_str());
    save();
}

std::optional<KeyFilePreferences::Frame> KeyFilePreferences::frame(const std::string& name) const {
    int values[4];
    const char* parts[4] = {".x", ".y", ".width", ".height"};
    for (int i = 0; i < 4; ++i) {
        GError* error = nullptr;
        values[i] = g_key_file_get_integer(keys_, kFrames, (name + parts[i]).c_str(), &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
    }
    // X11 coordinates are 16-bit: anything beyond is no frame a window ever had.
    auto in = [](int value, int min) { return value >= min && value <= kMaxPixels; };
    if (!in(values[0], -kMaxPixels) || !in(values[1], -kMaxPixels) || !in(values[2], 1) ||
        !in(values[3], 1))
        return std::nullopt;
    return Frame{values[0], values[1], values[2], values[3]};
}

void KeyFilePreferences::setFrame(const std::string& name, const Frame& frame) {
    if (auto old = this->frame(name); old && old->x == frame.x && old->y == frame.y &&
                                      old->width == frame.width && old->height == frame.height)
        return;
    g_key_file_set_integer(keys_, kFrames, (name + ".x").c_str(), frame.x);
    g_key_file_set_integer(keys_, kFrames, (name + ".y").c_str(), frame.y);
    g_key_file_set_integer(keys_, kFrames, (name + ".width").c_str(), frame.width);
    g_key_file_set_integer(keys_, kFrames, (name + ".height").c_str(), frame.height);
    save();
}

void KeyFilePreferences::save() {
    GChars folder(g_path_get_dirname(file_.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
        g_warning("settings folder %s: %s", folder.get(), g_strerror(errno));
        return;
    }
    gsize length = 0;
    GChars text(g_key_file_to_data(keys_, &length, nullptr));
    // The one writer of whole files: replaced atomically, and a settings file the user
    // linked from elsewhere is written where it lives, so the link stays.
    std::string ziel = file_;
    if (char* resolved = ::realpath(file_.c_str(), nullptr)) {
        ziel = resolved;
        std::free(resolved);
    }
    if (auto grund = Datei::ersetzen(ziel, std::string(text.get(), length), 0600))
        g_warning("settings %s: %s", ziel.c_str(), grund->c_str());
}

}  // namespace orda::desk
