#include "cards/karten_bau.h"

#include <algorithm>

#include "core/json_read.h"
#include "platform/i18n.h"

namespace orda {

namespace {

const std::string kAbteilungSymbol = "person.2";
const std::string kWeiter = "Weiter: ";

// Every text of a card comes from the server: cleaned as any shown server text.
std::string text(const Json& o, const char* key, const std::string& sonst = "",
                 size_t limit = ServerText::kZeile) {
    return JsonRead::label(o, key, limit).value_or(sonst);
}

// Codes such as "art" go back to the server as they came: compared, never shown.
std::string code(const Json& o, const char* key) {
    if (!o.is_object()) return "";
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

constexpr auto& ganz = JsonRead::whole;
constexpr auto& objekt = JsonRead::object;

bool wahr(const Json& o, const char* key) {
    if (!o.is_object()) return false;
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

const Json& liste(const Json& o, const char* key) {
    static const Json leer = Json::array();
    if (!o.is_object()) return leer;
    auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : leer;
}

// A value in its plain text form: strings without quotes, nothing for a missing one.
std::string klartext(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

}  // namespace

const std::map<std::string, std::string> KartenBau::symbole = {
    {"projekt", "folder"}, {"lead", "sparkles"}, {"kunde", "building.2"}, {"abteilung", "person.2"}};

std::optional<KartenZeile> KartenBau::ziel(const Json& z) {
    if (!z.is_object()) return std::nullopt;
    auto art = z.find("art");
    auto id = ganz(z, "id");
    if (art == z.end() || !art->is_string() || !id) return std::nullopt;
    auto symbol = symbole.find(art->get<std::string>());
    if (symbol == symbole.end()) return std::nullopt;
    const std::string name = text(z, "name");
    const std::string grund = text(z, "grund");
    const std::string unter = text(z, "unter");
    return KartenZeile{
        symbol->second, name, grund.empty() ? unter : grund,
        Json{{"art", "ziel"}, {"ziel", {{"art", symbol->first}, {"id", *id}, {"name", name}}}}};
}

std::string KartenBau::schluessel(const KartenZeile& zeile) {
    if (const Json* z = objekt(zeile.antwort, "ziel"))
        return klartext(*z, "art") + ":" + klartext(*z, "id");
    return "todo:" + (zeile.antwort.is_object() ? klartext(zeile.antwort, "task_id") : "");
}

KartenBau::Ziele KartenBau::ziele(const std::optional<Json>& l, const std::set<std::string>& ohne,
                                  int anzahl) {
    Ziele r;
    if (!l) return r;
    const size_t wunsch = static_cast<size_t>(std::max(anzahl, 0));
    std::set<std::string> benutzt = ohne;
    auto aufnehmen = [&](const KartenZeile& zeile) {
        if (r.alle.size() < kZieleHoechstens) r.alle.push_back(zeile);
    };
    size_t gruppen = 0;
    for (const auto& gruppe : liste(*l, "gruppen")) {
        if (++gruppen > kGruppenHoechstens || r.alle.size() >= kZieleHoechstens) break;
        const std::string k = text(gruppe, "k");
        const bool vorschlagbar = k == "heute" || k == "zuletzt" || k == "passt";
        for (const auto& z : liste(gruppe, "ziele")) {
            if (r.alle.size() >= kZieleHoechstens) break;
            auto zeile = ziel(z);
            if (!zeile) continue;
            aufnehmen(*zeile);
            if (vorschlagbar && r.vorschlaege.size() < wunsch &&
                benutzt.insert(schluessel(*zeile)).second)
                r.vorschlaege.push_back(*zeile);
        }
    }
    if (r.vorschlaege.empty() && wunsch >= 1) {
        // Departments stand in; one department listed in two groups is offered once.
        const size_t hoechstens = std::min<size_t>(wunsch, 3);
        for (const auto& zeile : r.alle) {
            if (r.vorschlaege.size() >= hoechstens) break;
            if (zeile.symbol == kAbteilungSymbol && benutzt.insert(schluessel(zeile)).second)
                r.vorschlaege.push_back(zeile);
        }
    }
    if (r.alle.empty())
        for (const auto& z : liste(*l, "ziele")) {
            if (r.alle.size() >= kZieleHoechstens) break;
            if (auto zeile = ziel(z)) aufnehmen(*zeile);
        }
    return r;
}

KartenInhalt KartenBau::frage(const Json& frage, const Json& zustand,
                              const std::optional<Json>& zielListe) {
    KartenInhalt k;
    k.art = KartenInhalt::Art::frage;
    const std::string art = code(frage, "art");
    const bool lang = wahr(frage, "lang");

    // Rows beyond the fifth are cut below; reading on past them would only cost time.
    constexpr size_t kZeilenGelesen = 5;
    for (const auto& option : liste(frage, "optionen")) {
        // Only objects are options: anything else would become an answer nobody offered.
        if (!option.is_object()) continue;
        const std::string oart = code(option, "art");
        if (oart == "privat" || oart == "spaeter") {
            if (k.fuss.size() < kFussHoechstens)
                k.fuss.push_back({text(option, "label", "?"), Json{{"art", oart}}});
            continue;
        }
        if (k.zeilen.size() >= kZeilenGelesen) {
            if (k.fuss.size() >= kFussHoechstens) break;
            continue;
        }
        const std::string label = text(option, "label", "?");
        if (oart == "ziel") {
            if (const Json* z = objekt(option, "ziel"))
                if (auto zeile = ziel(*z)) {
                    zeile->grund = text(option, "grund");
                    k.zeilen.push_back(*zeile);
                    continue;
                }
        }
        Json antwort{{"art", oart}};
        if (auto task = ganz(option, "task_id")) antwort["task_id"] = *task;
        const bool weiter = label.rfind(kWeiter, 0) == 0;
        std::string symbol = "checklist";
        if (oart == "pause")
            symbol = "cup.and.saucer";
        else if (oart == "weiter" || weiter)
            symbol = "play.fill";
        std::string grund;
        if (oart == "todo")
            grund = weiter ? _("Weiter wie zuletzt") : _("To-do für heute");
        else if (oart == "weiter" && lang)
            grund = _("Weiter wie vor der Pause");
        k.zeilen.push_back({symbol, weiter ? label.substr(kWeiter.size()) : label, grund, antwort});
    }

    const bool auswahl = art == "rueckkehr" || art == "ohne_todo";
    const int anzahl = auswahl ? std::max(4 - static_cast<int>(k.zeilen.size()), 0) : 0;
    std::set<std::string> schon;
    for (const auto& zeile : k.zeilen) schon.insert(schluessel(zeile));
    auto [vorschlaege, alle] = ziele(zielListe, schon, anzahl);
    k.zeilen.insert(k.zeilen.end(), vorschlaege.begin(), vorschlaege.end());

    std::vector<KartenZeile> todos;
    for (const auto& todo : liste(zustand, "heute_todos")) {
        if (todos.size() >= kTodosHoechstens) break;
        if (auto task = ganz(todo, "task_id"))
            todos.push_back({"checklist", text(todo, "titel", _("To-do")), _("To-do für heute"),
                             Json{{"art", "todo"}, {"task_id", *task}}});
    }

    if (auswahl)
        k.fuss.insert(k.fuss.begin() + (k.fuss.empty() ? 0 : 1), {_("Pause"), Json{{"art", "pausiert"}}});
    k.fuss.push_back({lang ? _("Alle …") : _("Mehr …"), Json{{"art", "mehr"}}});

    for (const auto& m : liste(frage, "mehr")) {
        if (k.mehr.size() >= kMehrHoechstens) break;
        if (!m.is_object()) continue;
        const std::string mart = text(m, "art");
        k.mehr.push_back({mart == "pause" ? "play.fill" : "clock.arrow.circlepath",
                          text(m, "label"), text(m, "grund"), Json{{"art", mart}}});
    }

    k.titel = text(frage, "titel", _("Woran arbeitest du?"));
    k.text = auswahl && !lang ? _("Ein Klick genügt, die Viza läuft dann darauf.")
                                : text(frage, "text", "", ServerText::kText);
    if (k.zeilen.size() > 5) k.zeilen.resize(5);
    k.suche = std::move(todos);
    k.suche.insert(k.suche.end(), alle.begin(), alle.end());
    k.parkenNach = art == "weiter" || lang ? 86400.0 : 25.0;
    return k;
}

std::optional<KartenInhalt> KartenBau::hinweis(const Json& h) {
    const Json* z = objekt(h, "ziel");
    if (!z) return std::nullopt;
    const std::string name = text(*z, "name");
    if (name.empty()) return std::nullopt;
    const bool wechsel = text(h, "art") == "wechsel";
    const long long minuten = ganz(h, "minuten").value_or(0);
    KartenInhalt k;
    k.art = KartenInhalt::Art::hinweis;
    k.titel = einsetzen(wechsel ? _("Jetzt auf „%s“") : _("Weiter auf „%s“"), {name});
    k.text = wechsel ? std::string(_("Die Viza läuft jetzt hierauf"))
                     : einsetzen(_("%s · Viza wird weiter gebucht"), {dauer(minuten)});
    k.knopf = KartenTaste{_("Ändern"), Json{{"art", "aendern"}}};
    k.sekunden = 6;
    return k;
}

KartenInhalt KartenBau::warnung(const Json&, const std::string& uhrzeit) {
    KartenInhalt k;
    k.art = KartenInhalt::Art::warnung;
    k.titel = _("Deine Viza wird gerade nicht aufgezeichnet");
    k.text = einsetzen(_("Seit %s. Bitte Rechner neu starten. Hilft das nicht, melde dich im "
                         "Team-Chat."),
                       {uhrzeit});
    k.knopf = KartenTaste{_("Verstanden"), Json{{"art", "ok"}}};
    return k;
}

std::string KartenBau::dauer(long long minuten) {
    if (minuten > 59) {
        std::string s = std::to_string(minuten / 60) + " h";
        if (const long long rest = minuten % 60) s += (rest < 10 ? " 0" : " ") + std::to_string(rest);
        return s;
    }
    return einsetzen(_("%s Min."), {std::to_string(minuten)});
}

bool KartenBau::erlaubt(const Json& hinweis, const std::string& modus) {
    if (modus == "beides") return true;
    if (modus == "wechsel") return text(hinweis, "art") == "wechsel";
    return false;
}

}  // namespace orda
