#pragma once
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/server_text.h"

// Typed reads of reply keys: a key that is missing, null or of another type is absent.
namespace orda::JsonRead {

using nlohmann::json;

inline const json* field(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline std::optional<std::string> text(const json& object, const char* key) {
    auto* v = field(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A server text as it may be shown: control characters replaced and its length bounded
// (see ServerText::clean); `limit` is ServerText::kText for running text.
inline std::optional<std::string> label(const json& object, const char* key,
                                        size_t limit = ServerText::kZeile) {
    auto* v = field(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return ServerText::clean(v->get_ref<const std::string&>(), limit);
}

// A whole number within [min, max]; a floating-point value counts only when it has no
// fraction. Anything else, out of range included, is absent: no cast ever overflows.
inline std::optional<long long> integer(const json& object, const char* key,
                                        long long min = std::numeric_limits<long long>::min(),
                                        long long max = std::numeric_limits<long long>::max()) {
    auto* v = field(object, key);
    if (!v) return std::nullopt;
    std::optional<long long> n;
    if (v->is_number_unsigned()) {
        const auto u = v->get<unsigned long long>();
        if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            n = static_cast<long long>(u);
    } else if (v->is_number_integer()) {
        n = v->get<long long>();
    } else if (v->is_number_float()) {
        const double d = v->get<double>();
        // ±2^63 is exactly representable; everything strictly inside casts safely.
        if (std::isfinite(d) && d > -9223372036854775808.0 && d < 9223372036854775808.0 &&
            d == std::trunc(d))
            n = static_cast<long long>(d);
    }
    if (!n || *n < min || *n > max) return std::nullopt;
    return n;
}

// Any finite number within [min, max].
inline std::optional<double> number(const json& object, const char* key,
                                    double min = -std::numeric_limits<double>::max(),
                                    double max = std::numeric_limits<double>::max()) {
    auto* v = field(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d) || d < min || d > max) return std::nullopt;
    return d;
}

// A JSON integer within the signed 64-bit range: a fraction, a text or a larger number
// is absent (ids are never read from anything else).
inline std::optional<long long> whole(const json& object, const char* key) {
    auto* v = field(object, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned() &&
        v->get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return v->get<long long>();
}

inline const json* object(const json& object, const char* key) {
    auto* v = field(object, key);
    return v && v->is_object() ? v : nullptr;
}

inline const json* array(const json& object, const char* key) {
    auto* v = field(object, key);
    return v && v->is_array() ? v : nullptr;
}

// No reply of the server and no settings file nests deeper than a few levels. One nested a
// million levels deep would cost seconds of parsing on the main thread, and copying or
// writing it (both recurse once a level) would overflow the stack.
inline constexpr int kMaxDepth = 64;

// Counts the brackets outside strings, before any parsing.
inline bool nestsTooDeep(const std::string& text, int maxDepth = kMaxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace orda::JsonRead
