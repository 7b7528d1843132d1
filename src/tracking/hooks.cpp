#include "cards/karte.h"
#include "core/app_delegate.h"

namespace orda {

// The booking hints and warnings arrive with the time-tracking subsystem; until
// then there is no warning and no hint, and a short message is a plain card.
MenuItemPtr AppDelegate::hinweisEintrag() { return nullptr; }
bool AppDelegate::warnungZeigen() { return false; }
void AppDelegate::hinweisZeigen() {}
void AppDelegate::meldenKurz(const std::string& text) {
    karte.zeigen(KartenInhalt{.art = KartenInhalt::Art::hinweis, .titel = text, .text = "", .zeilen = {}, .sekunden = 4},
                 nullptr);
}

}  // namespace orda
