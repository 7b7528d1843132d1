#include "menubar/abschnitt.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace orda::Abschnitt {

namespace {

// What an item's action may read: items with equal keys may stand for each other.
struct Art {
    MenuItem::Kind kind;
    long long tag;
    std::string key;
    bool checkable, radio, action;
    std::string represented;

    explicit Art(const MenuItem& i)
        : kind(i.kind()), tag(i.tag()), key(i.key()), checkable(i.checkable()),
          radio(i.radio()), action(static_cast<bool>(i.action())),
          represented(i.represented().dump()) {}
    bool operator==(const Art&) const = default;
};

struct ArtHash {
    size_t operator()(const Art& a) const {
        size_t h = std::hash<long long>()(a.tag);
        auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(a.key));
        mix(std::hash<std::string>()(a.represented));
        mix(static_cast<size_t>(a.kind) | size_t(a.checkable) << 4 | size_t(a.radio) << 5 |
            size_t(a.action) << 6);
        return h;
    }
};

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
    // Old items match new ones in order; each old one stands for at most one new one. Per
    // key the old positions in order: the first one at or after the last match is taken,
    // so a day's list of new ids costs N log N, not N squared.
    std::unordered_map<Art, std::vector<size_t>, ArtHash> frei;
    for (size_t k = 0; k < items.size(); ++k)
        if (menu.contains(items[k]) && !items[k]->submenu()) frei[Art(*items[k])].push_back(k);

    std::vector<Menu::Item> ergebnis;
    ergebnis.reserve(neu.size());
    std::vector<bool> bleibt(items.size(), false);
    size_t weiter = 0;
    for (const auto& item : neu) {
        auto it = item->submenu() ? frei.end() : frei.find(Art(*item));
        if (it == frei.end()) {
            ergebnis.push_back(item);
            continue;
        }
        auto k = std::lower_bound(it->second.begin(), it->second.end(), weiter);
        if (k == it->second.end()) {
            ergebnis.push_back(item);
            continue;
        }
        bleibt[*k] = true;
        weiter = *k + 1;
        uebernehmen(*items[*k], *item);
        ergebnis.push_back(items[*k]);
    }
    std::vector<Menu::Item> weg;
    for (size_t k = 0; k < items.size(); ++k)
        if (!bleibt[k]) weg.push_back(items[k]);
    menu.removeAll(weg);

    // The kept items already stand in order at the section's place: nothing moves.
    size_t imMenue = 0;
    for (const auto& i : ergebnis) imMenue += menu.contains(i);
    const int at = std::clamp(anfang(), 0, menu.count() - static_cast<int>(imMenue));
    bool anOrt = imMenue == ergebnis.size() &&
                 at + static_cast<int>(ergebnis.size()) <= menu.count();
    for (size_t i = 0; anOrt && i < ergebnis.size(); ++i)
        anOrt = menu.items()[static_cast<size_t>(at) + i] == ergebnis[i];
    if (!anOrt) {
        menu.removeAll(ergebnis);
        menu.insertAll(ergebnis, std::clamp(anfang(), 0, menu.count()));
    }
    items = std::move(ergebnis);
}

}  // namespace orda::Abschnitt
