#include "tracking/hinweis_datei.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "platform/datei.h"
#include "core/json_read.h"

namespace orda::HinweisDatei {

namespace {

std::string fehler() { return std::strerror(errno ? errno : EIO); }

}  // namespace

std::optional<std::string> lesen(const std::string& file) {
    auto inhalt = ConfigFile::readText(file);
    if (!inhalt) return std::nullopt;
    auto doc = nlohmann::json::parse(*inhalt, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find("hinweise");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> schreiben(const std::string& file, const std::string& modus) {
    // A link the user made to a file of theirs is written through: the link stays, its
    // file changes. A link of someone else's, or to someone else's file, is left alone.
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) return fehler();
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
        return std::string("Verweis eines anderen Benutzers");
    char resolved[PATH_MAX];
    if (!::realpath(file.c_str(), resolved)) return fehler();
    const std::string ziel = resolved;

    std::string grund = "Datei fehlt";
    auto stand = Datei::lesen(ziel, ConfigFile::kMaxBytes, &grund);
    if (!stand) return grund;
    if (stand->eigner != ::geteuid()) return std::string("Datei eines anderen Benutzers");
    // Read-only is the user's choice; rename in a writable folder would override it.
    if (!(stand->mode & S_IWUSR)) return std::string("schreibgeschützt");
    // A rename gives the name a new file and would split the link from its other names.
    if (stand->verweise > 1) return std::string("hat weitere feste Verweise");
    if (JsonRead::nestsTooDeep(stand->text)) return std::string("zu tief verschachtelt");
    // An unreadable file is the user's to mend; it is never replaced by one holding only the mode.
    auto doc = nlohmann::ordered_json::parse(stand->text, nullptr, false);
    if (!doc.is_object()) return std::string("kein JSON-Objekt");
    doc["hinweise"] = modus;
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    // The file holds the password: owner only, whatever an editor left it at.
    return Datei::ersetzen(ziel, text, 0600, &*stand);
}

}  // namespace orda::HinweisDatei
