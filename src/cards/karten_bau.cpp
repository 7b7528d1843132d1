#include "cards/karten_bau.h"

namespace orda {

const std::map<std::string, std::string> KartenBau::symbole = {
    {"projekt", "folder"}, {"lead", "sparkles"}, {"kunde", "building.2"}, {"abteilung", "person.2"}};

std::optional<KartenZeile> KartenBau::ziel(const Json&) { return std::nullopt; }
std::string KartenBau::schluessel(const KartenZeile&) { return ""; }
KartenBau::Ziele KartenBau::ziele(const std::optional<Json>&, const std::set<std::string>&, int) {
    return {};
}
KartenInhalt KartenBau::frage(const Json&, const Json&, const std::optional<Json>&) { return {}; }
std::optional<KartenInhalt> KartenBau::hinweis(const Json&) { return std::nullopt; }
KartenInhalt KartenBau::warnung(const Json&, const std::string&) { return {}; }
std::string KartenBau::dauer(long long) { return ""; }
bool KartenBau::erlaubt(const Json&, const std::string&) { return false; }

}  // namespace orda
