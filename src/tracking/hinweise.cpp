/*
 * Puts the measurement warning and the booking hint on the card, carries out the correction a hint
 * offers, and manages the hint mode behind the radio entries in the menus. erfZeigen asks
 * warnungZeigen first and comes to hinweisZeigen only when there is neither a warning nor a
 * question. A hint answered with "aendern" goes on through hinweisAendern: load the targets, show
 * a second card, send the choice, then gebucht reports the result and loads again. The mode lives
 * in the settings file and is read from there whenever it is needed.
 */
#include <glib.h>

#include <cmath>

#include "cards/karten_bau.h"
#include "tracking/erfassung.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "tracking/hinweis_datei.h"
#include "platform/i18n.h"

namespace orda {

namespace {

const Json* objekt(const std::optional<Json>& zustand, const char* key) {
    const Json* v = zustand ? JsonRead::field(*zustand, key) : nullptr;
    return v && v->is_object() ? v : nullptr;
}

// JSON integers only: a fraction, a text or a number beyond 64 bits is absent.
constexpr auto& ganz = JsonRead::whole;

double sekunden(TimePoint t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A moment in the local zone, formatted by GLib ("%H:%M" and the like); the month
// names are German whatever the process locale says.
std::string ortszeit(double seconds, const char* format, bool monat) {
    // The range is checked before the cast, because converting a NaN or a huge double to an
    // integer is undefined; 9e9 seconds reach to about the year 2255. floor keeps moments before
    // 1970 in their own second: -0.5 becomes -1, not 0. An empty result tells the caller that
    // there is no usable time.
    GDateTime* t = std::isfinite(seconds) && std::fabs(seconds) < 9e9
                       ? g_date_time_new_from_unix_local(static_cast<gint64>(std::floor(seconds)))
                       : nullptr;
    if (!t) return "";
    gchar* text = g_date_time_format(t, format);
    std::string out = text ? text : "";
    g_free(text);
    if (monat) {
        static const char* const namen[] = {N_("Januar"),   N_("Februar"), N_("März"),
                                            N_("April"),    N_("Mai"),     N_("Juni"),
                                            N_("Juli"),     N_("August"),  N_("September"),
                                            N_("Oktober"),  N_("November"), N_("Dezember")};
        // TRANSLATORS: day of the month, month, time of day ("5. März, 14:30 Uhr").
        out = einsetzen(_("%s. %s, %s"), {std::to_string(g_date_time_get_day_of_month(t)),
                                          _(namen[g_date_time_get_month(t) - 1]), out});
    }
    g_date_time_unref(t);
    return out;
}

}  // namespace

// True means that the warning holds the card, and erfZeigen then presents neither question nor
// hint in that pass.
bool Erfassung::warnungZeigen() {
    const Json* messfehler = objekt(erfZustand, "messfehler");
    // A warning already on the card stays as it is while the error lasts. Once the error is gone
    // the card closes, and false lets a question or hint follow in the same pass.
    if (karte.inhalt() && karte.inhalt()->art == KartenInhalt::Art::warnung) {
        if (messfehler) return true;
        karte.schliessen();
        return false;
    }
    if (!messfehler) return false;
    const auto nummer = ganz(*messfehler, "warnung");
    if (!nummer || *nummer <= 0) return false;
    const double bestaetigt = ports.prefs.number("messwarnung").value_or(0);
    // Confirming a warning silences its number and the lower ones: after 5 was confirmed, 5 stays
    // quiet and 6 is shown.
    if (!(bestaetigt < static_cast<double>(*nummer))) return false;

    auto seit = JsonRead::number(*messfehler, "seit");
    // TRANSLATORS: a time of day in g_date_time_format's notation.
    const char* format = _("%H:%M Uhr");
    std::string uhrzeit = seit ? ortszeit(*seit, format, true) : "";
    if (uhrzeit.empty()) uhrzeit = ortszeit(sekunden(ports.scheduler.now()), format, true);

    // The question whose card gives way is presented again after the warning.
    if (karteFrage) erfGezeigt.erase(*karteFrage);
    // Only an answer stores the number. A card that ends without one leaves the warning due again
    // while the server still reports the error.
    karte.zeigen(KartenBau::warnung(*messfehler, uhrzeit),
                 [this, nummer = *nummer](std::optional<Json> antwort) {
                     if (antwort) ports.prefs.setNumber("messwarnung", static_cast<double>(nummer));
                 });
    return true;
}

void Erfassung::hinweisZeigen() {
    const Json* hinweis = objekt(erfZustand, "hinweis");
    if (!hinweis) return;
    const auto id = ganz(*hinweis, "id");
    if (!id || *id == hinweisGezeigt) return;
    if (karte.offen()) return;  // handled at a later dispatch, once the card has gone
    // The id is marked after the check for an open card but before the mode check. A hint that met
    // an open card therefore comes up at a later call, while one the mode forbids is used up and
    // does not appear when the mode changes afterwards.
    hinweisGezeigt = *id;
    if (!KartenBau::erlaubt(*hinweis, hinweisModus())) return;
    auto inhalt = KartenBau::hinweis(*hinweis);
    if (!inhalt) return;
    // The hint is copied, since a later poll may replace erfZustand while the card is still open.
    karte.zeigen(std::move(*inhalt), [this, h = *hinweis](std::optional<Json> antwort) {
        if (antwort && JsonRead::text(*antwort, "art") == "aendern") hinweisAendern(h);
    });
}

void Erfassung::hinweisAendern(const Json& hinweis) {
    const Json* seit = JsonRead::field(hinweis, "seit");
    // The server's own number is passed on untouched, fraction included; without one the
    // correction starts at the current whole second.
    const Json ab = seit && seit->is_number() ? *seit
                                              : Json(static_cast<long long>(std::floor(
                                                    sekunden(ports.scheduler.now()))));
    const Json* ziel = JsonRead::field(hinweis, "ziel");
    std::set<std::string> ohne;
    std::string statt;
    if (ziel && ziel->is_object()) {
        // The target booked now is left out of the suggestions, as choosing it would change
        // nothing.
        ohne.insert(KartenBau::schluessel(KartenZeile{"", "", "", {{"ziel", *ziel}}}));
        if (auto name = JsonRead::label(*ziel, "name"); name && !name->empty())
            statt = einsetzen(_(", statt „%s“"), {*name});
    }
    zieleHolen([this, ab, ohne, statt](std::optional<Json> liste) {
        if (!liste) {
            meldenKurz(_("Die Ziele lassen sich gerade nicht laden."));
            return;
        }
        auto ziele = KartenBau::ziele(liste, ohne, 4);
        KartenInhalt inhalt;
        inhalt.art = KartenInhalt::Art::ziel;
        inhalt.titel = _("Worauf soll die Viza laufen?");
        inhalt.text = einsetzen(_("Gilt ab %s%s"), {ortszeit(ab.get<double>(), "%H:%M", false), statt});
        inhalt.zeilen = std::move(ziele.vorschlaege);
        inhalt.suche = std::move(ziele.alle);
        inhalt.fuss = {{_("Ab jetzt privat"), {{"art", "privat"}}}, {_("Abbrechen"), {{"art", "nichts"}}}};
        inhalt.sekunden = 60;
        karte.zeigen(std::move(inhalt), [this, ab](std::optional<Json> antwort) {
            if (!antwort) return;
            const auto art = JsonRead::text(*antwort, "art");
            if (art == "privat") {
                auto url = hub.erfURL(ServerApi::erfPrivat);
                if (!url) return;
                hub.fokusAnfrage(*url, Json{{"an", true}}, [this](int s, std::optional<Json> a) {
                    gebucht(s, a, _("Privat ab jetzt"));
                });
                return;
            }
            const Json* ziel = JsonRead::field(*antwort, "ziel");
            if (!ziel || !ziel->is_object()) return;  // "nichts" and anything unknown
            // The chosen target goes back as the server described it, with only the start time
            // added or overwritten.
            Json body = *ziel;
            body["ab"] = ab;
            const std::string text =
                einsetzen(_("Jetzt auf „%s“"), {JsonRead::label(*ziel, "name").value_or("")});
            auto url = hub.erfURL(ServerApi::erfZiel);
            if (!url) return;
            hub.fokusAnfrage(*url, body, [this, text](int s, std::optional<Json> a) {
                gebucht(s, a, text);
            });
        });
    });
}

// Reports with the given text on 200, otherwise with the server's error text or, if that is
// missing or empty, a general one. Both reloads run in either case, so the display follows what
// the server really booked.
void Erfassung::gebucht(int status, const std::optional<Json>& answer, const std::string& text) {
    if (status == 200) {
        meldenKurz(text);
    } else {
        auto error = answer ? JsonRead::label(*answer, "error") : std::nullopt;
        meldenKurz(error && !error->empty() ? *error
                                            : _("Das hat nicht geklappt. Bitte noch einmal versuchen."));
    }
    erfLaden();
    fokusLaden();
}

void Erfassung::meldenKurz(const std::string& text) {
    KartenInhalt inhalt;
    inhalt.art = KartenInhalt::Art::hinweis;
    inhalt.titel = ServerText::clean(text);  // mostly a server's answer
    inhalt.sekunden = 4;
    karte.zeigen(std::move(inhalt), nullptr);
}

// Reads the file on each call, so a change made outside the menu counts as well. A file that
// cannot be read, or holds no text under "hinweise", means "beides".
std::string Hinweise::hinweisModus() const {
    return HinweisDatei::lesen(hub_.appJson()).value_or("beides");
}

// Each call builds a new entry and adds its three items to hinweisMenue, so hinweisHaken can keep
// the copies in different menus alike.
MenuItemPtr Hinweise::hinweisEintrag() {
    auto submenu = std::make_shared<Menu>(_("Hinweise zur Buchung"));
    for (auto [titel, modus] :
         {std::pair{N_("Aus"), "aus"}, std::pair{N_("Nur beim Wechsel"), "wechsel"},
          std::pair{N_("Wechsel und Erinnerung"), "beides"}}) {
        auto item = MenuItem::make(_(titel));
        item->setRadio(true);  // the modes exclude each other
        // The untranslated mode is what gets stored and compared; only the label above depends on
        // the language.
        item->setRepresented(modus);
        std::weak_ptr<MenuItem> weak = item;
        item->setAction([this, weak] {
            if (auto self = weak.lock()) hinweisSetzen(*self);
        });
        submenu->add(item);
        // The entry stands in the application menu and in the tray menu: both sets follow.
        hinweisMenue.push_back(item);
    }
    auto entry = MenuItem::make(_("Hinweise zur Buchung"));
    entry->setSubmenu(submenu);
    hinweisHaken();
    return entry;
}

void Hinweise::hinweisSetzen(const MenuItem& item) {
    if (!item.represented().is_string()) return;
    // schreiben returns a reason when it fails and nothing on success, so this branch is the
    // failure.
    if (HinweisDatei::schreiben(hub_.appJson(), item.represented().get<std::string>())) {
        Alert alert;
        alert.message = _("Einstellung ließ sich nicht speichern.");
        alerts_.run(alert);
    }
    // Runs after a failure too: the check marks come from the file, not from the click, so the
    // mode still stored there stays checked.
    hinweisHaken();
}

void Hinweise::hinweisHaken() {
    const std::string modus = hinweisModus();
    for (const auto& item : hinweisMenue)
        item->setChecked(item->represented().is_string() &&
                         item->represented().get<std::string>() == modus);
}

}  // namespace orda
