#include "tracking/hinweis_datei.h"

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
    // A linked file is rewritten where it lives, so the link stays.
    char resolved[PATH_MAX];
    if (!::realpath(file.c_str(), resolved)) return fehler();
    const std::string ziel = resolved;

    std::string grund = "Datei fehlt";
    unsigned rechte = 0600;
    auto inhalt = ConfigFile::readText(ziel, &grund, &rechte);
    if (!inhalt) return grund;
    if (JsonRead::nestsTooDeep(*inhalt)) return std::string("zu tief verschachtelt");
    // An unreadable file is the user's to mend; it is never replaced by one holding only the mode.
    auto doc = nlohmann::ordered_json::parse(*inhalt, nullptr, false);
    if (!doc.is_object()) return std::string("kein JSON-Objekt");
    doc["hinweise"] = modus;
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    return Datei::ersetzen(ziel, text, rechte);
}

}  // namespace orda::HinweisDatei
