// The menu bar status reply: title, status, unread and due lines.
#include "hub_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto& hub = fuzz::Hub::get();
    const std::string body(reinterpret_cast<const char*>(data), size);
    hub.reply([](App& app) { app.status().checkStatus(); }, ServerApi::menubar,
              fuzz::statusOf(data, size), body);
    return 0;
}
