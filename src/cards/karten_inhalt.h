#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orda {

using Json = nlohmann::json;

// One selectable row of a card.
struct KartenZeile {
    std::string symbol;  // system symbol name ("folder", "checklist", …)
    std::string titel;
    std::string grund = "";  // secondary line; empty: none
    Json antwort = Json::object();  // handed back unchanged when the row is chosen
};

// A button: its label and the answer it hands back.
using KartenTaste = std::pair<std::string, Json>;

// The contents of one card. Aggregate, so callers can write
// KartenInhalt{.art = KartenInhalt::Art::ziel, .titel = …, …}.
struct KartenInhalt {
    enum class Art { frage, ziel, hinweis, warnung };

    Art art = Art::frage;
    std::string titel;
    std::string text;  // empty: none
    std::vector<KartenZeile> zeilen;
    std::vector<KartenZeile> suche = {};  // a search field only when not empty
    std::vector<KartenZeile> mehr = {};   // hidden until unfolded
    std::vector<KartenTaste> fuss = {};
    std::optional<KartenTaste> knopf = std::nullopt;
    std::optional<double> sekunden = std::nullopt;    // closes by itself after this
    std::optional<double> parkenNach = std::nullopt;  // parks after this, when sekunden is none
};

}  // namespace orda
