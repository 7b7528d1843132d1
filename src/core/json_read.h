#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

// A whole number; a floating-point value counts only when it has no fraction.
inline std::optional<long long> integer(const json& object, const char* key) {
    auto* v = field(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (d > -9.2e18 && d < 9.2e18 && d == static_cast<double>(static_cast<long long>(d)))
            return static_cast<long long>(d);
    }
    return std::nullopt;
}

inline std::optional<double> number(const json& object, const char* key) {
    auto* v = field(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

inline const json* array(const json& object, const char* key) {
    auto* v = field(object, key);
    return v && v->is_array() ? v : nullptr;
}

}  // namespace orda::JsonRead
