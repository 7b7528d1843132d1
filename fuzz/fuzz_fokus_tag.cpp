// The to-do day reply ("fokus/tag"): the status menu's to-do section and the title.
#include "hub_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto& hub = fuzz::Hub::get();
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The menu open or closed while the reply arrives: an open menu defers the change.
    const bool offen = size % 3 == 0;
    hub.reply(
        [offen](App& app) {
            app.fokus().fokusLaden();
            if (offen) app.status().menuWillOpen();
        },
        "/fokus/tag", fuzz::statusOf(data, size), body);
    if (offen) hub.h.status().menuDidClose();
    (void)hub.h.status().titel();
    return 0;
}
