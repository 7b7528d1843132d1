// Time values of replies: numbers, numeric text, ISO 8601, local patterns, times of day.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "menubar/anzeige.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    if (size == 0) return 0;
    const orda::TimePoint now{std::chrono::seconds(1'800'000'000)};
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // First byte even: the rest is a JSON value; odd: the rest is the text of a string.
    nlohmann::json value = data[0] % 2 == 0 ? nlohmann::json::parse(rest, nullptr, false)
                                            : nlohmann::json(rest);
    (void)Anzeige::seitDatum(&value, now);
    return 0;
}
