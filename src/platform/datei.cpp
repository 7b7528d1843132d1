#include "platform/datei.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orda::Datei {

namespace {

std::string fehler() { return std::strerror(errno ? errno : EIO); }

// Writes all of `text`, syncs and closes `fd` (closed in every case).
std::optional<std::string> fertigSchreiben(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string grund = fehler();
            ::close(fd);
            return grund;
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const std::string grund = fehler();
        ::close(fd);
        return grund;
    }
    if (::close(fd) != 0) return fehler();
    return std::nullopt;
}

std::string ordnerVon(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? "./" : file.substr(0, slash + 1);
}

std::string nameVon(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// A new name in a folder lasts through a crash only once the folder is on disk too.
void ordnerSyncen(const std::string& file) {
    int dir = ::open(ordnerVon(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// ".NAME.XXXXXX", the X from mkostemp's alphabet.
bool istTemporaer(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A write killed between creating its temporary file and the rename leaves a copy of the
// text (app.json: with the password) under a name nobody reads again.
void alteKopienEntfernen(const std::string& file) {
    DIR* dir = ::opendir(ordnerVon(file).c_str());
    if (!dir) return;
    const std::string base = nameVon(file);
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!istTemporaer(e->d_name, base)) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::optional<Stand> lesen(const std::string& file, size_t maxBytes, std::string* refused) {
    auto refuse = [&](const std::string& why) -> std::optional<Stand> {
        if (refused) *refused = why;
        return std::nullopt;
    };
    auto zuGross = [&] { return refuse("größer als " + std::to_string(maxBytes) + " Bytes"); };
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for good.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return refuse(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("keine gewöhnliche Datei");
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return zuGross();
    }
    Stand stand;
    stand.mode = st.st_mode & 07777;
    stand.eigner = st.st_uid;
    stand.geraet = st.st_dev;
    stand.knoten = st.st_ino;
    stand.verweise = st.st_nlink;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            return refuse(error);
        }
        if (n == 0) break;
        stand.text.append(buffer, static_cast<size_t>(n));
        // The file may grow after fstat.
        if (stand.text.size() > maxBytes) {
            ::close(fd);
            return zuGross();
        }
    }
    ::close(fd);
    return stand;
}

std::optional<std::string> anlegen(const std::string& file, const std::string& text,
                                   unsigned mode) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    if (fd < 0) return fehler();
    ::fchmod(fd, static_cast<mode_t>(mode));  // the umask only ever narrows: failure is harmless
    if (auto grund = fertigSchreiben(fd, text)) {
        ::unlink(file.c_str());
        return grund;
    }
    ordnerSyncen(file);
    return std::nullopt;
}

std::optional<std::string> ersetzen(const std::string& file, const std::string& text,
                                    unsigned mode, const Stand* gelesen) {
    alteKopienEntfernen(file);
    std::string temp = ordnerVon(file) + "." + nameVon(file) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fehler();
    std::optional<std::string> grund;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        grund = fehler();
        ::close(fd);
    } else {
        grund = fertigSchreiben(fd, text);
    }
    // As late as can be: what an editor saved while the new text was written stays.
    if (!grund && gelesen) {
        auto jetzt = lesen(file, gelesen->text.size() + 1);
        if (!jetzt || jetzt->geraet != gelesen->geraet || jetzt->knoten != gelesen->knoten ||
            jetzt->text != gelesen->text)
            grund = "inzwischen geändert";
    }
    if (!grund && ::rename(temp.c_str(), file.c_str()) != 0) grund = fehler();
    if (grund) {
        ::unlink(temp.c_str());
        return grund;
    }
    ordnerSyncen(file);
    return std::nullopt;
}

}  // namespace orda::Datei
