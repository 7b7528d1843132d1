#include "tracking/hinweis_datei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/json_read.h"

namespace orda::HinweisDatei {

namespace {

std::string fehler() { return std::strerror(errno ? errno : EIO); }

bool allesSchreiben(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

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

    const std::string ordner = ziel.substr(0, ziel.rfind('/') + 1);
    std::string temp = ordner + ".app.json.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fehler();
    if (!allesSchreiben(fd, text) || ::fchmod(fd, static_cast<mode_t>(rechte)) != 0 || ::fsync(fd) != 0) {
        grund = fehler();
        ::close(fd);
        ::unlink(temp.c_str());
        return grund;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), ziel.c_str()) != 0) {
        grund = fehler();
        ::unlink(temp.c_str());
        return grund;
    }
    // The rename itself survives a crash only once the folder is on disk too.
    int dir = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace orda::HinweisDatei
