// app.json as the booking-hint setting reads and rewrites it ("hinweise"), whatever else the
// file holds. Input: byte 0 picks the mode chosen in the menu, the rest is the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/config.h"
#include "tracking/hinweis_datei.h"

namespace {

// In memory: the rewrite syncs the file and its folder.
const std::string& file() {
    static const std::string path = [] {
        char folder[] = "/dev/shm/fuzz-hinweis-XXXXXX";
        if (!mkdtemp(folder)) __builtin_trap();
        static const std::string made = folder;
        std::atexit([] {
            unlink((made + "/app.json").c_str());
            rmdir(made.c_str());
        });
        return made + "/app.json";
    }();
    return path;
}

std::string contents() {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    if (size == 0) return 0;
    static const char* const modes[] = {"aus", "wechsel", "beides"};
    const std::string mode = modes[data[0] % 3];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    (void)HinweisDatei::lesen(file());
    const auto before = ConfigFile::decode(text);
    if (auto refused = HinweisDatei::schreiben(file(), mode)) {
        if (contents() != text) {  // a refusal leaves the file as it was
            fprintf(stderr, "refused (%s) but changed the file\n", refused->c_str());
            __builtin_trap();
        }
        return 0;
    }
    // Rewritten: the mode reads back, and the connection settings are what they were.
    if (HinweisDatei::lesen(file()) != mode) __builtin_trap();
    const auto after = ConfigFile::decode(contents());
    if (before.has_value() != after.has_value() || (before && !(*before == *after)))
        __builtin_trap();
    return 0;
}
