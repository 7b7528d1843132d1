/*
 * Fetches the capture state from the hub and spreads each reply it acts on to the card, the
 * notifications, the tray section and the tray title. erfLaden stores the reply in erfZustand and
 * calls erfZeigen, which decides what may appear; erfFrage and erfTitel only read that stored
 * state. karteFrage and erfGezeigt remember what was already presented, so repeated polls do not
 * ask the same question again.
 */
#include "cards/karte.h"
#include "tracking/erfassung.h"
#include "core/server_api.h"
#include "platform/text.h"
#include "tracking/erf_lesen.h"
#include "platform/i18n.h"

namespace orda {

using ErfLesen::ganz;

// Points into erfZustand, so the result is good only until the next reply replaces or clears that
// state.
const Json* Erfassung::erfFrage() const {
    return erfZustand ? ErfLesen::objekt(*erfZustand, "frage") : nullptr;
}

void Erfassung::erfLaden() {
    if (erfLaedt || !hub.hatKonfig()) return;
    auto url = hub.erfURL(ServerApi::erfZustand, ServerApi::erfZustandQuery);
    if (!url) return;
    erfLaedt = true;
    hub.fokusAnfrage(*url, std::nullopt, [this](int status, std::optional<Json> answer) {
        erfLaedt = false;
        if (status == 200 && answer) {
            ErfLesen::zuschneiden(*answer);
            erfZustand = std::move(answer);
        } else if (status == 400 || status == 403 || status == 404) {
            // These replies drop the state, so erfZeigen closes the question's card and erfTitel
            // gives no title.
            erfZustand.reset();
        } else {
            return;  // the last good state stays until the server answers again
        }
        erfZeigen();
    });
}

void Erfassung::erfZeigen() {
    const Json* frage = erfFrage();
    const std::optional<long long> id = frage ? ganz(*frage, "id") : std::nullopt;

    // With 7 on the card and 8 in the reply, 7 closes and leaves erfGezeigt; if 7 came back later
    // it would be presented again.
    if (karteFrage && karteFrage != id) {
        karteFrage.reset();
        karte.schliessen();
    }
    for (auto it = erfGezeigt.begin(); it != erfGezeigt.end();)
        it = (id && *it == *id) ? std::next(it) : erfGezeigt.erase(it);

    // A warning goes first and leaves the question out of erfGezeigt, so it is still due at a
    // later call.
    if (!warnungZeigen()) {
        if (!frage) {
            hinweisZeigen();
        } else if (id && erfGezeigt.insert(*id).second) {
            // A question the server wants notified is notified only where no card shows
            // it: a card and a notification at once would ask the same thing twice.
            const Json* nur = JsonRead::field(*erfZustand, "nur_menueleiste");
            if (nur && nur->is_boolean() && nur->get<bool>()) {
                if (mitteilen(*frage)) frageMitteilen(*frage, *id);
            } else {
                frageZeigen(*frage, *id);
            }
        }
    }

    erfMenueBald();
    leiste_.titelSetzen();
}

std::optional<std::string> Erfassung::erfTitel() const {
    if (!erfZustand) return std::nullopt;
    const Json& z = *erfZustand;
    const Json* privat = JsonRead::field(z, "privat");
    if (privat && privat->is_boolean() && privat->get<bool>()) return _("Privat");
    if (ErfLesen::objekt(z, "pause")) return _("⏸ Pause erkannt");
    if (erfFrage()) return _("Was machst du?");
    if (const Json* aktiv = ErfLesen::objekt(z, "ziel_aktiv")) {
        auto name = JsonRead::label(*aktiv, "name");
        if (name && !name->empty()) return "● " + Text::kuerzen(*name, 21);
    }
    return _("○ ohne To-do");
}

void Erfassung::erfRegel(long long id, bool an) {
    if (!hub.hatKonfig()) return;
    auto url = hub.erfURL(ServerApi::erfRegel);
    if (!url) return;
    hub.fokusAnfrage(*url, Json{{"id", id}, {"an", an}}, [](int, std::optional<Json>) {});
}

}  // namespace orda
