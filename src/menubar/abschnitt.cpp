#include "menubar/abschnitt.h"

#include <algorithm>

namespace orda::Abschnitt {

namespace {

// Items one may stand for the other: what their actions read is the same.
bool gleicheArt(const MenuItem& a, const MenuItem& b) {
    return a.kind() == b.kind() && a.tag() == b.tag() && a.key() == b.key() &&
           a.checkable() == b.checkable() && a.represented() == b.represented() &&
           static_cast<bool>(a.action()) == static_cast<bool>(b.action()) && !a.submenu() &&
           !b.submenu();
}

// Only what differs is set: an equal item sees no change at all.
void uebernehmen(MenuItem& alt, const MenuItem& neu) {
    if (alt.title() != neu.title() || alt.right() != neu.right() || alt.grey() != neu.grey())
        alt.setColumns(neu.title(), neu.right(), neu.grey());
    if (alt.checked() != neu.checked()) alt.setChecked(neu.checked());
    alt.setEnabled(neu.enabled());
    alt.setHidden(neu.hidden());
    if (alt.tooltip() != neu.tooltip()) alt.setTooltip(neu.tooltip());
}

}  // namespace

void ersetzen(Menu& menu, std::vector<Menu::Item>& items, const std::vector<Menu::Item>& neu,
              const std::function<int()>& anfang) {
    // Old items match new ones in order; each old one stands for at most one new one.
    std::vector<Menu::Item> ergebnis;
    std::vector<bool> bleibt(items.size(), false);
    size_t weiter = 0;
    for (const auto& item : neu) {
        size_t k = weiter;
        while (k < items.size() &&
               !(menu.indexOf(items[k]) >= 0 && gleicheArt(*items[k], *item)))
            ++k;
        if (k == items.size()) {
            ergebnis.push_back(item);
            continue;
        }
        bleibt[k] = true;
        weiter = k + 1;
        uebernehmen(*items[k], *item);
        ergebnis.push_back(items[k]);
    }
    for (size_t k = 0; k < items.size(); ++k)
        if (!bleibt[k]) menu.remove(items[k]);

    auto imMenue = [&] {
        return static_cast<int>(std::count_if(ergebnis.begin(), ergebnis.end(), [&](auto& i) {
            return menu.indexOf(i) >= 0;
        }));
    };
    int at = std::clamp(anfang(), 0, menu.count() - imMenue());
    // A kept item above the section's place (someone moved it) goes out and in again.
    if (std::any_of(ergebnis.begin(), ergebnis.end(),
                    [&](auto& i) { const int n = menu.indexOf(i); return n >= 0 && n < at; })) {
        for (auto& i : ergebnis) menu.remove(i);
        at = std::clamp(anfang(), 0, menu.count());
    }
    for (size_t i = 0; i < ergebnis.size(); ++i) {
        const int soll = at + static_cast<int>(i);
        if (menu.indexOf(ergebnis[i]) != soll) menu.insert(ergebnis[i], soll);
    }
    items = std::move(ergebnis);
}

}  // namespace orda::Abschnitt
