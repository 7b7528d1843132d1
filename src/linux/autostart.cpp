/*
 * Switches the start at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder. The entry is itself the state: status() reads it back on each call and nothing
 * is cached. enable() and disable() return nothing on success and an error message on failure.
 */
#include "linux/autostart.h"
#include "platform/i18n.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

namespace orda::desk {

namespace {

// Exec= quoting of the desktop entry format: double quotes, with " ` $ \ escaped.
std::string execQuoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        // The backslash goes in before the character it escapes: /opt/a$b becomes "/opt/a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> takeError(GError* error) {
    // Consumes the error: the message is copied before g_clear_error frees it.
    std::string message = error ? error->message : _("unbekannter Fehler");
    g_clear_error(&error);
    return message;
}

}  // namespace

Autostart::Autostart(std::string program) : program_(std::move(program)) {}

std::string Autostart::entryPath() {
    gchar* path = g_build_filename(g_get_user_config_dir(), "autostart",
                                   "de.tannvolk.OrdaViza.desktop", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

LoginItem::Status Autostart::status() const {
    // An unknown program path decides before the entry is even looked at.
    if (program_.empty()) return NotFound;
    GKeyFile* entry = g_key_file_new();
    Status status = NotRegistered;
    if (g_key_file_load_from_file(entry, entryPath().c_str(), G_KEY_FILE_NONE, nullptr)) {
        // A missing Hidden key reads as false, so a plain entry counts as enabled.
        bool hidden = g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP,
                                             G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
        status = hidden ? NotRegistered : Enabled;
    }
    g_key_file_free(entry);
    return status;
}

std::optional<std::string> Autostart::enable() {
    if (program_.empty()) return std::string(_("Der Ort des Programms ist unbekannt."));
    const std::string path = entryPath();
    gchar* folder = g_path_get_dirname(path.c_str());
    // Succeeds as well when the folder already exists; a new one is open to the user alone.
    int made = g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    if (made != 0) return std::string(std::strerror(errno));

    // Built from nothing, so an older entry is replaced whole, along with a Hidden key it may have
    // had.
    GKeyFile* entry = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_TYPE, "Application");
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_NAME, "Orda Viza");
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_EXEC, execQuoted(program_).c_str());
    g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_ICON, "de.tannvolk.OrdaViza");
    g_key_file_set_boolean(entry, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(entry, group, "X-GNOME-Autostart-enabled", TRUE);
    GError* error = nullptr;
    gboolean ok = g_key_file_save_to_file(entry, path.c_str(), &error);
    g_key_file_free(entry);
    if (!ok) return takeError(error);
    return std::nullopt;
}

std::optional<std::string> Autostart::disable() {
    // An entry that is already gone counts as switched off.
    if (g_unlink(entryPath().c_str()) != 0 && errno != ENOENT)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace orda::desk
