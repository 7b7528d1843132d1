#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace orda {

// The language of the setup window, the quit question and the welcome page: German or
// English, decided once per run on first use from the user's preferred languages.
class Sprache {
public:
    explicit Sprache(const SystemFacts& facts) : facts_(facts) {}
    bool einrDeutsch() const {
        if (!einrDeutsch_) einrDeutsch_ = deutschFuer(facts_.preferredLanguages());
        return *einrDeutsch_;
    }
    const char* et(const char* de, const char* en) const { return einrDeutsch() ? de : en; }
    static bool deutschFuer(const std::vector<std::string>& languages) {
        return languages.empty() || languages.front().rfind("de", 0) == 0;
    }

private:
    const SystemFacts& facts_;
    mutable std::optional<bool> einrDeutsch_;
};

}  // namespace orda
