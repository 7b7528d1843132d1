#include "menubar/status_menue.h"
#include "platform/i18n.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "core/url.h"
#include "platform/text.h"
#include "menubar/anzeige.h"

namespace orda {

namespace {

std::string statusLabel(const std::string& code) {
    static const std::map<std::string, const char*> labels = {
        {"arbeit", N_("Arbeit")}, {"meeting", N_("Meeting")},   {"pause", N_("Pause")},
        {"privat", N_("Privat")}, {"abwesend", N_("Abwesend")}, {"unklar", N_("Unklar")}};
    auto it = labels.find(code);
    return it == labels.end() ? code : std::string(_(it->second));
}

}  // namespace

void StatusMenue::checkStatus() {
    // The poll alone brings nothing back without access (an empty password).
    if (seite_.wartet()) seite_.gesundheitNachsehen();
    auto request = hub.hubGet(ServerApi::menubar);
    if (!request || !hub.hatZugang()) return;
    if (hub.zugangGesperrt()) {
        statusLine->setTitle(_(HubClient::kAbgelehnt));
        return;
    }
    hub.authorize(*request);
    ports.http.send(std::move(*request), [this, sent = hub.gesendet()](HttpResponse r) {
        if (r.status == 401) hub.abgelehnt(sent);
        statusAnzeigen(hub.decoded(r).value_or(Json::object()), r.status == 200);
    });
}

void StatusMenue::statusAnzeigen(const Json& reply, bool ok) {
    using namespace JsonRead;
    const auto status = label(reply, "status");
    const auto project = label(reply, "project");
    const auto since = label(reply, "since");
    // Negative counts are no counts.
    const long long unread = integer(reply, "unread", 0).value_or(0);
    const long long due = integer(reply, "due", 0).value_or(0);

    std::string kurz;
    if (project) kurz = Text::kuerzen(*project, 23);
    else if (status && *status != "arbeit") kurz = statusLabel(*status);
    if (unread > 0) kurz += (kurz.empty() ? "" : " · ") + std::to_string(unread);
    statusKurz = kurz;
    statusArt = ok ? status.value_or("") : std::optional<std::string>();

    if (ok) {
        seite_.serverWiederDa();
        if (agentAbgelehnt) {
            statusLine->setTitle(_(kAgentAbgelehnt));
        } else if (status) {
            std::string line = statusLabel(*status);
            if (project) line += ": " + *project;
            if (since) line += einsetzen(_(" · seit %s"), {*since});
            statusLine->setTitle(line);
        } else {
            statusLine->setTitle(_("Zeiterfassung meldet gerade nichts"));
        }
    } else {
        // The server answers but refuses the key: saying it is unreachable would send the
        // user looking in the wrong place.
        statusLine->setTitle(hub.zugangGesperrt() ? _(HubClient::kAbgelehnt)
                                                  : _("Server nicht erreichbar"));
    }
    // German says "neu" and "fällig" for one and many; English counts.
    const auto anzahl = [](const char* one, const char* many, long long n) {
        return einsetzen(g_dngettext(GETTEXT_PACKAGE, one, many, static_cast<unsigned long>(n)),
                         {std::to_string(n)});
    };
    unreadLine->setTitle(unread > 0
                             ? anzahl("Mitteilungen · %s neu", "Mitteilungen · %s neu", unread)
                             : std::string(_("Mitteilungen")));
    dueLine->setTitle(due > 0 ? anzahl("Aufgaben · %s fällig", "Aufgaben · %s fällig", due)
                              : std::string(_("Aufgaben")));
    titelSetzen();  // after the status line: the tooltip carries it
}

void StatusMenue::agentZugang(bool abgelehnt) {
    agentAbgelehnt = abgelehnt;
    if (abgelehnt) {
        statusLine->setTitle(_(kAgentAbgelehnt));
        titelSetzen();
    } else {
        checkStatus();  // the server's word again
    }
}

}  // namespace orda
