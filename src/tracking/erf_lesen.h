#pragma once
#include <climits>
#include <cstddef>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json_read.h"

// Reading the capture state: integers must arrive as JSON integers.
namespace orda::ErfLesen {

using nlohmann::json;

// Integers must arrive as JSON integers.
inline constexpr auto& ganz = JsonRead::whole;
inline constexpr auto& objekt = JsonRead::object;

// The answer a menu item or notification action gives for an option:
// its "art" ("spaeter" when it has none), its to-do and its target.
inline json optionsAntwort(const json& option) {
    json antwort = {{"art", JsonRead::text(option, "art").value_or("spaeter")}};
    if (auto task = ganz(option, "task_id")) antwort["task_id"] = *task;
    if (auto* ziel = objekt(option, "ziel")) antwort["ziel"] = *ziel;
    return antwort;
}

// Menu tags: question id × 100 + option index, decoded with floor division so
// that negative ids come back whole too.
inline constexpr long long tagOptionen = 100;

inline std::optional<long long> tagFuer(long long id, long long index) {
    long long out;
    if (__builtin_mul_overflow(id, tagOptionen, &out) || __builtin_add_overflow(out, index, &out))
        return std::nullopt;
    return out;
}

// The capture state is kept until the next poll: a reply that is mostly lists (10^5
// options, to-dos or departments) must not hold hundreds of megabytes meanwhile. No part of
// it shows more than a few hundred entries of a list (menu tags end at 100 options, the
// card at its own caps), so longer lists are cut, at any depth, and so are objects with
// more keys than any object of the state has.
inline constexpr size_t kListeHoechstens = 500;
inline constexpr size_t kSchluesselHoechstens = 200;

inline void zuschneiden(json& wert) {
    if (wert.is_array()) {
        if (wert.size() > kListeHoechstens)
            wert.erase(wert.begin() + static_cast<std::ptrdiff_t>(kListeHoechstens), wert.end());
        for (auto& element : wert) zuschneiden(element);
    } else if (wert.is_object()) {
        while (wert.size() > kSchluesselHoechstens) wert.erase(std::prev(wert.end()));
        for (auto& [key, element] : wert.items()) zuschneiden(element);
    }
}

// A question whose option tags all fit.
inline bool tagbar(long long id) { return tagFuer(id, 0) && tagFuer(id, tagOptionen - 1); }

struct TagTeile {
    long long id, index;
};

inline TagTeile tagLesen(long long tag) {
    long long id = tag / tagOptionen;
    if (tag % tagOptionen < 0) --id;
    return {id, tag - id * tagOptionen};
}

}  // namespace orda::ErfLesen
