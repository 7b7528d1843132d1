/*
 * Turns a suggested download name into a plain one and claims it on disk. reserve() joins the name
 * to the folder as it stands, so callers pass it through plainName() first.
 */
#include "web/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <glib.h>

namespace orda::Downloads {

std::string plainName(const std::string& suggested) {
    std::string name = suggested;
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name = name.substr(slash + 1);
    std::string clean;
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, pass the test: as negative
    // signed values they would be dropped.
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
    if (clean.empty() || clean == "." || clean == "..") return "Download";
    return clean;
}

std::optional<std::string> reserve(const std::string& folder, const std::string& name,
                                   std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto fail = [error](int code) -> std::optional<std::string> {
        if (error) *error = g_strerror(code);
        return std::nullopt;
    };
    for (int counter = 0; counter < 100000; ++counter) {
        std::string candidate =
            folder + "/" + (counter == 0 ? name : std::to_string(counter) + "-" + name);
        // O_EXCL makes test and creation one step; a name taken in between gives EEXIST and leads
        // to the next number.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
}

}  // namespace orda::Downloads
