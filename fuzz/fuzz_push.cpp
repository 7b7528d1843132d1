// The hub's push items, announced as notifications (native and notify-send).
#include "hub_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto& hub = fuzz::Hub::get();
    const std::string body(reinterpret_cast<const char*>(data), size);
    innen(hub.h.status()).nativeNotes = size % 2 == 0;
    hub.reply([](App& app) { app.status().checkHub(); }, ServerApi::push,
              fuzz::statusOf(data, size), body);
    return 0;
}
