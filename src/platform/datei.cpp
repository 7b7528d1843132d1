#include "platform/datei.h"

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

// A new name in a folder lasts through a crash only once the folder is on disk too.
void ordnerSyncen(const std::string& file) {
    int dir = ::open(ordnerVon(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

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
                                    unsigned mode) {
    const std::string ordner = ordnerVon(file);
    std::string temp = ordner + "." + file.substr(ordner == "./" ? 0 : ordner.size()) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fehler();
    std::optional<std::string> grund;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        grund = fehler();
        ::close(fd);
    } else {
        grund = fertigSchreiben(fd, text);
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
