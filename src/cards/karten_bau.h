#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/karten_inhalt.h"

namespace orda {

// Turns server data into card contents. Pure functions; missing or mistyped keys
// take their defaults, nothing fails.
struct KartenBau {
    // What a card shows of lists a reply can make long. What is left out stays reachable:
    // targets beyond the cap through "Mehr …" (the question elsewhere), the rows beyond
    // five through search.
    static constexpr size_t kFussHoechstens = 3;     // the question's own footer buttons
    static constexpr size_t kMehrHoechstens = 8;     // "mehr" rows
    static constexpr size_t kGruppenHoechstens = 50; // target groups read
    static constexpr size_t kZieleHoechstens = 500;  // targets searchable
    static constexpr size_t kTodosHoechstens = 50;   // to-dos searchable

    // Target kind → symbol name; exactly these four kinds count as targets.
    static const std::map<std::string, std::string> symbole;

    struct Ziele {
        std::vector<KartenZeile> vorschlaege;
        std::vector<KartenZeile> alle;
    };

    // The row of a target object, or none.
    static std::optional<KartenZeile> ziel(const Json& ziel);
    // Identity of a row: "art:id" of its target, else "todo:" + task id.
    static std::string schluessel(const KartenZeile& zeile);
    // Suggested rows and all rows of a target list ("buchung/ziele" reply). A target listed
    // in several groups is in alle as often; search shows it once (Karte::finden).
    static Ziele ziele(const std::optional<Json>& liste, const std::set<std::string>& ohne,
                       int anzahl);
    // The card of a capture question.
    static KartenInhalt frage(const Json& frage, const Json& zustand,
                              const std::optional<Json>& ziele);
    // The card of a booking hint, or none.
    static std::optional<KartenInhalt> hinweis(const Json& hinweis);
    // The card of a measurement warning; uhrzeit is the formatted start.
    static KartenInhalt warnung(const Json& warnung, const std::string& uhrzeit);
    // "45 Min.", "1 h 05", "2 h".
    static std::string dauer(long long minuten);
    // Whether a hint may be shown in the hint mode ("aus", "wechsel", "beides").
    static bool erlaubt(const Json& hinweis, const std::string& modus);
};

}  // namespace orda
