#include "cards/karte.h"

#include <utility>

namespace orda {

Karte::Karte(Scheduler& scheduler, CardPanel* panel)
    : scheduler_(scheduler), ports_(panel), selbst_(std::make_shared<Karte*>(this)) {}

Karte::~Karte() = default;

void Karte::zeigen(KartenInhalt inhalt, Wahl wahl) {
    if (auto alt = std::exchange(wahl_, nullptr)) alt(std::nullopt);
    inhalt_ = std::move(inhalt);
    wahl_ = std::move(wahl);
}
void Karte::schliessen() {
    inhalt_.reset();
    if (auto alt = std::exchange(wahl_, nullptr)) alt(std::nullopt);
}
void Karte::aufklappen() {}
void Karte::verwerfen() {}
std::string Karte::falten(const std::string& text) { return text; }
std::vector<KartenZeile> Karte::finden(const std::string&, const std::vector<KartenZeile>&) {
    return {};
}
double Karte::strecke(bool, const std::optional<CardRect>&, const std::vector<CardRect>&,
                      std::optional<double>) {
    return 0;
}
CardRect Karte::platz(const CardRect&, double, double, bool) { return {}; }
void Karte::clicked(CardWindow&, CardControl, std::size_t) {}
void Karte::searchChanged(CardWindow&, const std::string&) {}
bool Karte::keyPressed(CardWindow&, CardKey) { return false; }
void Karte::swiped(CardWindow&) {}

}  // namespace orda
