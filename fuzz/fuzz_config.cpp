// app.json as the user (or anything else) left it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto config = ConfigFile::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!config) return 0;
    // What we would write back must read as the same record.
    auto again = ConfigFile::decode(ConfigFile::encode(*config));
    if (!again || !(*again == *config)) std::abort();
    return 0;
}
