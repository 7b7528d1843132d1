#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scheduler.h"

// Formatting helpers of the status menu and its title.
namespace orda::Anzeige {

// Elapsed time as "H:MM"; seconds are dropped, negative counts as 0.
std::string dauer(long long seconds);

// A time value of a JSON reply: seconds or milliseconds since 1970, numeric text,
// ISO 8601's internet form, four local date-time patterns, or a time of day today
// (local zone; a repeated hour counts once, its first time). `now` gives "today".
std::optional<TimePoint> seitDatum(const nlohmann::json* value, TimePoint now);

}  // namespace orda::Anzeige
