// The first step of every server reply: a JSON object or nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/hub_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto doc = HubClient::decodeObject(std::string(reinterpret_cast<const char*>(data), size));
    if (doc && !doc->is_object()) std::abort();
    return 0;
}
