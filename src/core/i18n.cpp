#include "platform/i18n.h"

namespace orda {

std::string gettextSprachen(const std::vector<std::string>& languages) {
    std::string list;
    for (const auto& language : languages) {
        // German is what the program says without a catalogue: stop here, "de" has none.
        const bool deutsch = language.rfind("de", 0) == 0 &&
                             (language.size() == 2 || language[2] == '_');
        if (!list.empty()) list += ':';
        if (deutsch) return list + "de";
        list += language;
    }
    if (languages.empty()) return "de";
    return list + ":en";
}

std::string einsetzen(const char* text, std::initializer_list<std::string> werte) {
    std::string out;
    const std::string vorlage = text;
    auto wert = werte.begin();
    size_t from = 0;
    for (size_t at; (at = vorlage.find("%s", from)) != std::string::npos; from = at + 2) {
        out.append(vorlage, from, at - from);
        if (wert != werte.end()) out += *wert++;
    }
    return out.append(vorlage, from, std::string::npos);
}

}  // namespace orda
