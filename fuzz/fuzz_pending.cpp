// Pending time entries: badge, one notification per new id (nachtragText).
#include "hub_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto& hub = fuzz::Hub::get();
    const std::string body(reinterpret_cast<const char*>(data), size);
    innen(hub.h.status()).nativeNotes = size % 2 == 0;
    hub.reply([](App& app) { app.status().checkPending(); }, ServerApi::pending,
              fuzz::statusOf(data, size), body);
    // Also each item on its own, whatever the list around it looked like.
    if (auto reply = HubClient::decodeObject(body); reply && reply->contains("items") &&
                                                      (*reply)["items"].is_array())
        for (const auto& item : (*reply)["items"]) (void)StatusMenue::nachtragText(item);
    return 0;
}
