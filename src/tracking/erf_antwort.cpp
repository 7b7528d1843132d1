#include <charconv>

#include "cards/karte.h"
#include "cards/karten_bau.h"
#include "tracking/erfassung.h"
#include "core/server_api.h"
#include "core/url.h"
#include "tracking/erf_lesen.h"
#include "platform/i18n.h"

namespace orda {

using ErfLesen::ganz;
using ErfLesen::objekt;

namespace {

bool istWarnung(const Karte& karte) {
    return karte.inhalt() && karte.inhalt()->art == KartenInhalt::Art::warnung;
}

// A whole decimal number filling `text` (an optional minus sign allowed).
std::optional<long long> dezimal(std::string_view text) {
    long long out = 0;
    if (text.empty()) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

}  // namespace

Erfassung::Erfassung(Ports& ports, HubClient& hub, Seite& seite, Leiste& leiste,
                     Karte& karte, Hinweise& hinweise, Oben& oben)
    : ports(ports), hub(hub), seite_(seite), leiste_(leiste), karte(karte), hinweise_(hinweise),
      oben_(oben) {}

void Erfassung::zieleHolen(std::function<void(std::optional<Json>)> fertig) {
    auto url = hub.hatKonfig() ? hub.erfURL(ServerApi::buchungZiele) : std::nullopt;
    if (!url) {
        fertig(std::nullopt);
        return;
    }
    hub.fokusAnfrage(*url, std::nullopt,
                 [fertig = std::move(fertig)](int status, std::optional<Json> answer) {
                     fertig(status == 200 ? std::move(answer) : std::nullopt);
                 });
}

void Erfassung::frageZeigen(const Json& frage, long long id) {
    zieleHolen([this, frage, id](std::optional<Json> liste) {
        const Json* jetzt = erfFrage();
        if (!jetzt || ganz(*jetzt, "id") != id) return;  // the question changed meanwhile
        if (istWarnung(karte)) {
            // The warning keeps the card: the notification asks instead, if wanted.
            if (mitteilen(frage)) frageMitteilen(frage, id);
            return;
        }
        KartenInhalt inhalt =
            KartenBau::frage(frage, erfZustand.value_or(Json::object()), liste);
        karte.zeigen(std::move(inhalt), [this, id](std::optional<Json> antwort) {
            if (karteFrage == id) {
                karteFrage.reset();
                erfMenueBald();  // without the card's item
            }
            if (!antwort) return;
            const auto art = JsonRead::text(*antwort, "art");
            if (art == "mehr")
                erfDialogOeffnen(id);
            else if (art == "zwischenzeit")
                zwischenzeitWaehlen(id);
            else
                erfAntwort(id, std::move(*antwort));
        });
        // After zeigen: the card it replaced has had its callback already.
        karteFrage = id;
        erfMenueBald();
    });
}

void Erfassung::erfAntwort(long long id, Json antwort) {
    auto url = hub.hatKonfig() ? hub.erfURL(ServerApi::erfAntwort) : std::nullopt;
    if (!url) return;
    Json body = antwort.is_object() ? antwort : Json::object();
    body["frage_id"] = id;
    body["kanal"] = "app";
    hub.fokusAnfrage(*url, body, [this, id, antwort](int status, std::optional<Json> reply) {
        ports.notes.remove("frage-" + std::to_string(id));
        if (status != 200 && status != 409) {
            fokusFertig(status, reply, _("Antworten"));
            return;
        }
        if (status == 409 && reply && JsonRead::text(*reply, "error") == "ziel") {
            if (auto task = ganz(antwort, "task_id")) {
                erfZielFuer(*task, [this, id, antwort](bool gespeichert) {
                    if (gespeichert) erfAntwort(id, antwort);
                });
                return;
            }
        }
        if (reply) {
            if (const Json* vorschlag = objekt(*reply, "vorschlag")) {
                if (auto regel = ganz(*vorschlag, "id")) {
                    KartenInhalt inhalt{
                        .art = KartenInhalt::Art::ziel,
                        .titel = JsonRead::label(*vorschlag, "frage").value_or(_("Immer so?")),
                        .text = _("Gilt nur für neue Viza. Rückgängig jederzeit."),
                        .zeilen = {},
                        .fuss = {{_("Immer so"), Json{{"an", true}}}, {_("Nein"), Json{{"an", false}}}},
                        .sekunden = 20,
                    };
                    karte.zeigen(std::move(inhalt), [this, regel = *regel](std::optional<Json> a) {
                        const Json* an = a ? JsonRead::field(*a, "an") : nullptr;
                        if (an && an->is_boolean()) erfRegel(regel, an->get<bool>());
                    });
                }
            }
            if (const Json* nachtrag = objekt(*reply, "nachtrag")) {
                auto hinweis = JsonRead::text(*nachtrag, "hinweis");
                if (hinweis && !hinweis->empty())
                    leiste_.notify(_("Pause als Arbeit eingetragen"), *hinweis,
                           "nachtrag-hinweis-" + std::to_string(id));
            }
        }
        erfLaden();
        fokusLaden();
    });
}

void Erfassung::erfZielFuer(long long taskId, std::function<void(bool)> fertig) {
    zieleHolen([this, taskId, fertig = std::move(fertig)](std::optional<Json> liste) {
        auto ziele = KartenBau::ziele(liste, {}, 5);
        if (ziele.alle.empty()) {
            seite_.showWindow();
            fertig(false);
            return;
        }
        std::vector<KartenZeile> zeilen = ziele.vorschlaege;
        if (zeilen.empty())
            zeilen.assign(ziele.alle.begin(),
                          ziele.alle.begin() + std::min<size_t>(5, ziele.alle.size()));
        KartenInhalt inhalt{
            .art = KartenInhalt::Art::ziel,
            .titel = _("Worauf wird dieses To-do gebucht?"),
            .text = _("Projekt, Lead, Kunde oder Abteilung."),
            .zeilen = std::move(zeilen),
            .suche = ziele.alle,
            .fuss = {{_("Abbrechen"), Json{{"art", "nichts"}}}},
            .parkenNach = 60,
        };
        karte.zeigen(std::move(inhalt), [this, taskId, fertig](std::optional<Json> antwort) {
            const Json* ziel = antwort ? objekt(*antwort, "ziel") : nullptr;
            auto url = ziel && hub.hatKonfig() ? hub.erfURL(ServerApi::buchungTask) : std::nullopt;
            if (!url) {
                fertig(false);
                return;
            }
            Json body = {{"task_id", taskId},
                         {"art", JsonRead::text(*ziel, "art").value_or("")},
                         {"ziel_id", ganz(*ziel, "id").value_or(0)}};
            hub.fokusAnfrage(*url, body, [this, fertig](int status, std::optional<Json> reply) {
                if (status != 200) fokusFertig(status, reply, _("Ziel speichern"));
                fertig(status == 200);
            });
        });
    });
}

void Erfassung::zwischenzeitWaehlen(long long id) {
    auto zurueck = [this, id] {
        erfGezeigt.erase(id);
        erfLaden();
    };
    zieleHolen([this, id, zurueck](std::optional<Json> liste) {
        auto ziele = KartenBau::ziele(liste, {}, 4);
        if (ziele.alle.empty()) {
            meldenKurz(_("Die Ziele lassen sich gerade nicht laden."));
            return;
        }
        KartenInhalt inhalt{
            .art = KartenInhalt::Art::ziel,
            .titel = _("Woran hast du in der Zwischenzeit gearbeitet?"),
            .text = _("Nur die Viza deiner Abwesenheit wird darauf gebucht."),
            .zeilen = ziele.vorschlaege,
            .suche = ziele.alle,
            .fuss = {{_("Zurück"), Json{{"art", "nichts"}}}},
            .parkenNach = 86400,
        };
        karte.zeigen(std::move(inhalt), [this, id, zurueck](std::optional<Json> antwort) {
            if (!antwort) return;
            const Json* ziel = objekt(*antwort, "ziel");
            auto url = ziel && hub.hatKonfig() ? hub.erfURL(ServerApi::erfAntwort) : std::nullopt;
            if (!url) {
                zurueck();
                return;
            }
            Json body = {{"frage_id", id}, {"kanal", "app"}, {"art", "zwischenzeit"},
                         {"ziel", *ziel}};
            hub.fokusAnfrage(*url, body, [this, zurueck](int status, std::optional<Json> reply) {
                if (status != 200) {
                    auto error = reply ? JsonRead::label(*reply, "error") : std::nullopt;
                    meldenKurz(error && !error->empty()
                                   ? *error
                                   : _("Das hat nicht geklappt. Bitte noch einmal versuchen."));
                }
                zurueck();
            });
        });
    });
}

void Erfassung::erfDialogOeffnen(long long id) {
    const std::optional<std::string> eigener = hub.hatKonfig() ? hub.eigenerHost() : std::nullopt;
    if (eigener) {
        auto gezeigt = urlHost(seite_.adresse());
        if (gezeigt && *gezeigt == *eigener) {
            seite_.jump("if(typeof nfOeffnen==='function'){nfOeffnen()}else{location.hash='#/frage'}");
            return;
        }
    }
    auto adresse = hub.hatKonfig() ? Url::parse(hub.konfig().url) : std::nullopt;
    if (adresse && !adresse->host.empty()) {
        if (adresse->path.empty() || adresse->path == "/") adresse->path = "/app";
        adresse->fragment = "/frage";
        ports.workspace.openUrlChecked(adresse->toString(), [this, id](bool angenommen) {
            if (!angenommen) erfAuswahl(id);
        });
        return;
    }
    erfAuswahl(id);
}

void Erfassung::erfAuswahl(long long id) {
    if (!ports.chooser) return;
    struct Wahl {
        std::string label;
        Json antwort;
    };
    std::vector<Wahl> wahlen;
    const Json zustand = erfZustand.value_or(Json::object());
    if (const Json* todos = JsonRead::array(zustand, "heute_todos")) {
        for (const Json& todo : *todos) {
            auto task = ganz(todo, "task_id");
            if (!task) continue;
            wahlen.push_back({JsonRead::label(todo, "titel").value_or(_("To-do")),
                              Json{{"art", "todo"}, {"task_id", *task}}});
        }
    }
    if (const Json* abteilungen = JsonRead::array(zustand, "abteilungen")) {
        for (const Json& abteilung : *abteilungen) {
            auto aid = ganz(abteilung, "id");
            if (!aid) continue;
            const std::string name = JsonRead::text(abteilung, "name").value_or("");
            wahlen.push_back(
                {einsetzen(_("Abteilung: %s"), {ServerText::clean(name)}),
                 Json{{"art", "ziel"},
                      {"ziel", {{"art", "abteilung"}, {"id", *aid}, {"name", name}}}}});
        }
    }
    wahlen.push_back({_("Privat"), Json{{"art", "privat"}}});

    ChooserRequest request;
    const Json* frage = erfFrage();
    request.message =
        (frage ? JsonRead::label(*frage, "titel") : std::nullopt).value_or(_("Woran arbeitest du?"));
    request.informative = wahlen.size() > 1
                              ? _("Die Viza läuft ab jetzt darauf.")
                              : _("Für heute ist nichts geplant. Plane To-dos in „Mein Tag“.");
    for (size_t i = 0; i < wahlen.size(); ++i)
        request.entries.push_back(
            {wahlen[i].label, i > 0 && wahlen[i].antwort["art"] != wahlen[i - 1].antwort["art"]});
    request.buttons = {_("Übernehmen"), _("Später"), _("Abbrechen")};

    const ChooserResult result = ports.chooser->run(request);
    if (result.button == 0 && result.selected >= 0 &&
        static_cast<size_t>(result.selected) < wahlen.size())
        erfAntwort(id, wahlen[static_cast<size_t>(result.selected)].antwort);
    else if (result.button == 1)
        erfAntwort(id, Json{{"art", "spaeter"}});
}

bool Erfassung::mitteilen(const Json& frage) {
    const Json* mitteilung = JsonRead::field(frage, "mitteilung");
    return mitteilung && mitteilung->is_boolean() && mitteilung->get<bool>();
}

void Erfassung::frageMitteilen(const Json& frage, long long id) {
    // Actions need the notification server; the fallback tool shows plain text only.
    if (!leiste_.mitteilungenNativ()) return;
    Notification note;
    note.id = "frage-" + std::to_string(id);
    note.title = JsonRead::label(frage, "titel").value_or(_("Woran arbeitest du?"));
    note.body = JsonRead::label(frage, "text", ServerText::kText).value_or("");
    if (const Json* optionen = JsonRead::array(frage, "optionen")) {
        for (size_t i = 0; i < optionen->size() && i < 3; ++i)
            note.actions.push_back({"o" + std::to_string(i),
                                    JsonRead::label((*optionen)[i], "label").value_or("?")});
    }
    note.actions.push_back({"anderes", _("Anderes …")});
    ports.notes.deliver(note);
}

bool Erfassung::erfMitteilungAntwort(const std::string& id, const std::string& action) {
    const std::string_view kennung(id);
    if (kennung.rfind("regel-", 0) == 0) {
        auto regel = dezimal(kennung.substr(6));
        if (!regel) return false;
        if (action == "ja")
            erfRegel(*regel, true);
        else if (action == "nein")
            erfRegel(*regel, false);
        return true;
    }
    if (kennung.rfind("frage-", 0) == 0) {
        auto frageId = dezimal(kennung.substr(6));
        if (!frageId) return false;
        if (action == "anderes" || action == "default") {
            erfDialogOeffnen(*frageId);
            return true;
        }
        if (action.size() > 1 && action[0] == 'o') {
            auto index = dezimal(std::string_view(action).substr(1));
            const Json* frage = erfFrage();
            const Json* optionen = frage && ganz(*frage, "id") == frageId
                                       ? JsonRead::array(*frage, "optionen")
                                       : nullptr;
            if (index && *index >= 0 && optionen && static_cast<size_t>(*index) < optionen->size())
                erfAntwort(*frageId, ErfLesen::optionsAntwort((*optionen)[*index]));
        }
        return true;
    }
    return false;
}

}  // namespace orda
