// The card builders on any JSON: a question with its capture state and target list, a
// booking hint, a measurement warning, a target and a target list.
// Input: question ---- state ---- targets (parts split by lines "----"), each JSON.
#include <set>

#include "cards/karten_bau.h"
#include "parts_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    const auto p = fuzz::parts(data, size, 3);
    const Json frage = Json::parse(p[0], nullptr, false);
    const Json zustand = Json::parse(p[1], nullptr, false);
    const Json liste = Json::parse(p[2], nullptr, false);
    const std::optional<Json> ziele =
        liste.is_discarded() ? std::nullopt : std::optional<Json>(liste);

    (void)KartenBau::frage(frage, zustand, ziele);
    (void)KartenBau::hinweis(frage);
    (void)KartenBau::warnung(frage, "09:15");
    for (const char* modus : {"aus", "wechsel", "beides", ""}) (void)KartenBau::erlaubt(frage, modus);
    if (auto zeile = KartenBau::ziel(frage)) (void)KartenBau::schluessel(*zeile);
    const std::set<std::string> ohne = {"projekt:12", "todo:1"};
    auto z = KartenBau::ziele(ziele, ohne, static_cast<int>(fuzz::pick(p[1], 12)) - 2);
    for (const auto& zeile : z.alle) (void)KartenBau::schluessel(zeile);
    if (frage.is_number_integer()) (void)KartenBau::dauer(frage.get<long long>());
    return 0;
}
