#include <algorithm>
#include <memory>

#include "tracking/erfassung.h"
#include "menubar/abschnitt.h"
#include "tracking/erf_lesen.h"
#include "platform/i18n.h"

namespace orda {

using ErfLesen::ganz;

const char* const Erfassung::kKarteBeantworten = N_("Auf der Karte beantworten");

void Erfassung::erfMenue() {
    Menu* statusMenu = leiste_.menue();
    if (!statusMenu) return;
    // The same question as before changes nothing: each poll would otherwise make
    // every panel read the whole menu again.
    Abschnitt::ersetzen(*statusMenu, erfItems, erfAbschnitt(), [] { return 0; });
}

void Erfassung::erfMenueBald() {
    if (leiste_.menuIstOffen())
        erfMenueWartet = true;
    else
        erfMenue();
}

void Erfassung::menuZu() {
    if (erfMenueWartet) {
        erfMenueWartet = false;
        erfMenue();
    }
}

std::vector<MenuItemPtr> Erfassung::erfAbschnitt() {
    const Json* frage = erfFrage();
    const std::optional<long long> id = frage ? ganz(*frage, "id") : std::nullopt;
    // An id whose option tags would not fit gets no section rather than wrong tags.
    if (!id || !ErfLesen::tagbar(*id)) return {};

    std::vector<MenuItemPtr> items;
    items.push_back(
        MenuItem::header(JsonRead::label(*frage, "titel").value_or(_("Woran arbeitest du?"))));
    if (const Json* optionen = JsonRead::array(*frage, "optionen")) {
        // Tags address at most 100 options of a question.
        const size_t anzahl = std::min<size_t>(optionen->size(), ErfLesen::tagOptionen);
        for (size_t i = 0; i < anzahl; ++i) {
            const Json& option = (*optionen)[i];
            auto item = MenuItem::make(JsonRead::label(option, "label").value_or("?"));
            item->setTag(*ErfLesen::tagFuer(*id, static_cast<long long>(i)));
            std::weak_ptr<MenuItem> weak = item;
            item->setAction([this, weak] {
                if (auto self = weak.lock()) erfMenueKlick(*self);
            });
            items.push_back(item);
        }
    }
    auto anderes = MenuItem::make(_("Anderes …"));
    anderes->setTag(*id);
    std::weak_ptr<MenuItem> weak = anderes;
    anderes->setAction([this, weak] {
        if (auto self = weak.lock()) erfMenueAnderes(*self);
    });
    items.push_back(anderes);
    // The card asking this question, reached from the keyboard: the tray menu is where a
    // user who does not use the pointer finds it.
    if (karteFrage == id && karte.offen())
        items.push_back(MenuItem::make(_(kKarteBeantworten), [this] { karte.fokussieren(); }));
    items.push_back(MenuItem::separator());
    return items;
}

void Erfassung::erfMenueKlick(const MenuItem& item) {
    const auto [id, index] = ErfLesen::tagLesen(item.tag());
    const Json* frage = erfFrage();
    if (!frage || ganz(*frage, "id") != id) return;  // a question that is no longer open
    const Json* optionen = JsonRead::array(*frage, "optionen");
    if (!optionen || index < 0 || static_cast<size_t>(index) >= optionen->size()) return;
    erfAntwort(id, ErfLesen::optionsAntwort((*optionen)[static_cast<size_t>(index)]));
}

void Erfassung::erfMenueAnderes(const MenuItem& item) { erfDialogOeffnen(item.tag()); }

}  // namespace orda
