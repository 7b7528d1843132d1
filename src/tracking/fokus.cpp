/*
 * Builds today's to-do section of the tray menu and sends the starts and stops clicked there.
 * fokusLaden fetches the day, and fokusZeigen turns the reply into items at once or, if the menu
 * is open, from menuZu. A click runs through fokusKlick or fokusStop to senden, whose reply
 * reaches fokusFertig, which loads everything again, so the menu follows the server and not the
 * click. fokusLaeuft carries the running to-do from the last shown reply to titel.
 */
#include <glib.h>

#include <algorithm>
#include <climits>

#include "tracking/fokus.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "platform/text.h"
#include "menubar/abschnitt.h"
#include "menubar/anzeige.h"
#include "platform/i18n.h"

namespace orda {

namespace {

// JSON integers only: a fraction, a text or a number beyond 64 bits is absent.
constexpr auto& ganz = JsonRead::whole;

// Saturates instead of overflowing, which is undefined for signed numbers; the factors come from
// server replies. LLONG_MAX times 60 stays LLONG_MAX, and an overflow with factors of unlike sign
// gives LLONG_MIN.
long long mal(long long a, long long b) {
    long long out;
    if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? LLONG_MIN : LLONG_MAX;
    return out;
}

bool erledigt(const Json& todo) {
    auto* v = JsonRead::field(todo, "erledigt");
    if (v && v->is_boolean()) return v->get<bool>();
    if (v && v->is_number_integer()) return v->get<long long>() != 0;
    return false;
}

// An empty list passes and leads to the line for an empty day; a missing list or a single entry
// that is no object fails, and fokusZeigen then removes the section.
bool listeVonObjekten(const Json* todos) {
    return todos && std::all_of(todos->begin(), todos->end(),
                                [](const Json& t) { return t.is_object(); });
}

MenuItemPtr zeile(const std::string& links, const std::string& rechts, bool grau) {
    auto item = MenuItem::make(links);
    item->setColumns(links, rechts, grau);
    return item;
}

}  // namespace

Fokus::Fokus(Ports& ports, HubClient& hub, Leiste& leiste, Erfassung& erfassung)
    : ports(ports), hub(hub), leiste_(leiste), erfassung_(erfassung) {}

std::optional<std::string> Fokus::titel() const {
    if (!fokusLaeuft) return std::nullopt;
    std::string t = " ▶ " + Text::kuerzen(fokusLaeuft->titel, 23);
    // Without a known start the title shows the name alone.
    if (fokusLaeuft->seit) {
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            ports.scheduler.now() - *fokusLaeuft->seit);
        t += " " + Anzeige::dauer(elapsed.count());
    }
    return t;
}

void Fokus::menuAuf() {
    // The ten seconds are taken off now; computing an age as now minus fokusGeladen would overflow
    // on its initial TimePoint::min(). That initial value also makes the first opening load. A
    // reply 12 seconds old is fetched again, one 8 seconds old is not.
    if (fokusGeladen < ports.scheduler.now() - std::chrono::seconds(10)) {
        fokusLaden();
        erfLaden();
    }
}

void Fokus::menuZu() {
    if (fokusWartetDa) {
        // The flag is separate from fokusWartet because an empty reply waits here too: it means
        // that the section has to go.
        fokusWartetDa = false;
        fokusZeigen(fokusWartet);
        fokusWartet.reset();
    }
}

std::string Fokus::heute() const {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(ports.scheduler.now().time_since_epoch());
    GDateTime* local = g_date_time_new_from_unix_local(seconds.count());
    if (!local) return "";
    gchar* text = g_date_time_format(local, "%Y-%m-%d");
    std::string out = text ? text : "";
    g_free(text);
    g_date_time_unref(local);
    return out;
}

void Fokus::fokusLaden() {
    if (fokusLaedt) return;
    auto url = hub.fokusURL(ServerApi::fokusTag, "d=" + heute());
    if (!url) return;
    fokusLaedt = true;
    hub.fokusAnfrage(*url, std::nullopt, [this](int status, std::optional<Json> answer) {
        fokusLaedt = false;
        std::optional<Json> reply;
        if (status == 200 && answer && JsonRead::array(*answer, "todos"))
            reply = std::move(answer);
        else if (status != 400 && status != 403 && status != 404)
            return;  // keep what the menu shows
        fokusGeladen = ports.scheduler.now();
        if (leiste_.menuIstOffen()) {
            fokusWartet = std::move(reply);
            fokusWartetDa = true;
        } else {
            fokusZeigen(reply);
        }
    });
}

void Fokus::fokusZeigen(const std::optional<Json>& reply) {
    Menu* statusMenu = leiste_.menue();
    if (!statusMenu) return;
    // Directly after the separator below the status line.
    auto anfang = [this] { return leiste_.nachStatusZeile(); };

    const Json* todos = reply ? JsonRead::array(*reply, "todos") : nullptr;
    if (!listeVonObjekten(todos)) {
        Abschnitt::ersetzen(*statusMenu, fokusItems, {}, anfang);
        fokusLaeuft.reset();
        leiste_.titelSetzen();
        return;
    }

    std::optional<long long> laeuftId;
    const Json* laeuft = JsonRead::field(*reply, "laeuft");
    auto laeuftTitel = laeuft ? JsonRead::label(*laeuft, "titel") : std::nullopt;
    if (laeuftTitel) {
        const TimePoint now = ports.scheduler.now();
        auto seit = Anzeige::seitDatum(JsonRead::field(*laeuft, "seit_ts"), now);
        if (!seit) seit = Anzeige::seitDatum(JsonRead::field(*laeuft, "seit"), now);
        if (!seit && fokusLaeuft) seit = fokusLaeuft->seit;
        fokusLaeuft = FokusLauf{*laeuftTitel, seit};
        // Without a whole "task_id" the tray title still names the run, but no line is checked and
        // the stop item is left out.
        laeuftId = ganz(*laeuft, "task_id");
    } else {
        fokusLaeuft.reset();
    }
    leiste_.titelSetzen();

    std::vector<MenuItemPtr> items;
    items.push_back(MenuItem::header(_("Heute")));

    if (const Json* ziel = JsonRead::field(*reply, "ziel"); ziel && ziel->is_object()) {
        const long long minuten = ganz(*ziel, "minuten").value_or(0);
        const std::string text = JsonRead::label(*ziel, "text").value_or("");
        if (minuten >= 1 || !text.empty()) {
            const long long summe = ganz(*reply, "summe_sek").value_or(0);
            std::string links = _("Ziel");
            if (!text.empty()) links += ": " + Text::kuerzen(text, 35);
            std::string rechts = Anzeige::dauer(summe);
            if (minuten >= 1) {
                // soll is at least 60 here, so the division below is defined. With 90 minutes soll
                // is 5400: 2700 recorded seconds give 270000 / 5400 = 50 percent, and 10800 give
                // 200, clamped to 100. A negative sum counts as 0.
                const long long soll = mal(minuten, 60);
                const long long prozent =
                    std::clamp(mal(std::max(summe, 0LL), 100) / soll, 0LL, 100LL);
                rechts += " / " + Anzeige::dauer(soll) + " (" + std::to_string(prozent) + " %)";
            }
            auto line = zeile(links, rechts, false);
            line->setEnabled(false);
            items.push_back(line);
        }
    }

    for (const Json& todo : *todos) {
        auto id = ganz(todo, "task_id");
        // A to-do without a whole id gets no line, as a click on it could not say which one to
        // start.
        if (!id) continue;
        const bool fertig = erledigt(todo);
        const bool laeuftHier = laeuftId && *laeuftId == *id;
        std::string links = Text::kuerzen(JsonRead::label(todo, "titel").value_or(_("To-do")), 33);
        const std::string projekt = JsonRead::label(todo, "projekt").value_or("");
        if (!projekt.empty()) links += " · " + projekt;
        std::string rechts = Anzeige::dauer(ganz(todo, "erfasst_sek").value_or(0));
        if (const long long geplant = ganz(todo, "geplant_min").value_or(0); geplant >= 1)
            rechts += " / " + Anzeige::dauer(mal(geplant, 60));
        // Grey alone reads as "not available"; the marker says it is done.
        if (fertig) rechts += _(" · ✓ erledigt");

        auto item = zeile(links, rechts, fertig);
        // fokusKlick reads these back: the tag is the id it sends, and the check mark turns the
        // click into a stop.
        item->setTag(*id);
        item->setChecked(laeuftHier);
        item->setEnabled(!fertig);
        item->setTooltip(laeuftHier ? _("Läuft – klicken zum Stoppen")
                                    : fertig ? _("Erledigt") : _("Klicken zum Starten"));
        if (!fertig) {
            // A shared pointer held by the item's own action would keep the item alive through
            // itself.
            std::weak_ptr<MenuItem> weak = item;
            item->setAction([this, weak] {
                if (auto self = weak.lock()) fokusKlick(*self);
            });
        }
        items.push_back(item);
    }
    if (todos->empty()) {
        auto nichts = MenuItem::make(_("Nichts für heute geplant"));
        nichts->setEnabled(false);
        items.push_back(nichts);
    }
    // Depends on the running id alone, so a run that is marked done, or has no line in the list,
    // can still be stopped.
    if (laeuftId) items.push_back(MenuItem::make(_("Stoppen"), [this] { fokusStop(); }));
    items.push_back(MenuItem::separator());

    // An unchanged list keeps its items, and a recorded time that moved on is a change of
    // that line alone.
    Abschnitt::ersetzen(*statusMenu, fokusItems, items, anfang);
}

void Fokus::fokusKlick(const MenuItem& item) {
    if (item.checked()) {
        fokusStop();
        return;
    }
    if (!item.enabled()) return;
    senden(ServerApi::fokusStart, Json{{"task_id", item.tag()}}, _("Starten"));
}

void Fokus::fokusStop() { senden(ServerApi::fokusStop, Json::object(), _("Stoppen")); }

void Fokus::senden(const char* path, Json body, const char* aktion) {
    // Clicks faster than the server answers would each start a request and, on failure,
    // an alert of their own: one at a time, and the menu is rebuilt from the answer.
    if (fokusSendet) return;
    auto url = hub.fokusURL(path);
    if (!url) return;
    fokusSendet = true;
    // aktion is held as a bare pointer until the reply comes, so callers must pass text that lives
    // that long.
    hub.fokusAnfrage(*url, std::move(body),
                     [this, aktion](int status, std::optional<Json> answer) {
                         // Released before fokusFertig, so a failed request does not block the
                         // next click.
                         fokusSendet = false;
                         fokusFertig(status, answer, aktion);
                     });
}

void Fokus::fokusFertig(int status, const std::optional<Json>& answer,
                              const std::string& aktion) {
    if (status != 200) {
        Alert alert;
        alert.message = einsetzen(_("%s hat nicht geklappt"), {aktion});
        auto error = answer ? JsonRead::label(*answer, "error", ServerText::kText) : std::nullopt;
        if (error && !error->empty())
            alert.informative = *error;
        else
            alert.informative =
                status == 0 ? std::string(_("Der Server antwortet mit keiner Verbindung."))
                            : einsetzen(_("Der Server antwortet mit %s."), {std::to_string(status)});
        ports.alerts.run(alert);
    }
    // Success and failure both load again: after a refused start or stop the menu may be showing
    // an old state.
    fokusLaden();
    checkStatus();
    erfLaden();
}

}  // namespace orda
