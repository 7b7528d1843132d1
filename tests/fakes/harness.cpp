/*
 * Builds an App on top of the fakes with a temporary home directory, and offers file helpers for
 * tests. Harness connects the ports, configure writes a config file and has the hub load it, and
 * TempHome removes the directory at the end.
 */
#include "fakes/harness.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orda::test {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orda-home-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the directory, so pattern has to be a
    // writable string.
    path_ = mkdtemp(pattern.data());
}

TempHome::~TempHome() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempHome::writeConfig(const std::string& text) const {
    std::filesystem::create_directories(path_ + "/.orda-zeit");
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // reader opens the file.
    std::ofstream(configFile()) << text;
}

Harness::Harness() {
    // The paths are set before App is constructed, so they are in place from its first access.
    system.home = home.path();
    system.downloads = home.path() + "/Downloads";
    Ports ports{application, scheduler, http,   prefs,  notes,
                alerts,      workspace, system, system, processes, nullptr, &cards};
    ports.probes = &probes;
    ports.setupWindows = &setupWindows;
    ports.chooser = &chooser;
    ports.shortcuts = &shortcuts;
    app = std::make_unique<App>(ports);
}

void Harness::configure(const std::string& json) {
    home.writeConfig(json);
    hub().laden();
}

// A missing file gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text, int mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// Returns -1 when stat fails. The mask drops the file type, so 0100644 becomes 0644.
int fileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
}

}  // namespace orda::test
