/*
 * Polls the hub for messages and for added time entries that await confirmation, and hands what is
 * new to the desktop. Both polls send a request and do their work in the reply's callback, where a
 * 401 is reported together with the credentials that were sent. Messages queue in hubWartet, while
 * pending entries come again with later polls and are told apart by the ids in `known`. Both end
 * in notify, which chooses between native notifications and the notify-send fallback.
 */
#include <cmath>
#include <cstdio>

#include "menubar/status_menue.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "platform/server_text.h"
#include "core/url.h"
#include "platform/i18n.h"

namespace orda {

namespace {
// Added time beyond this many minutes (about 1900 years) is no real entry.
constexpr double kMaxMinuten = 1e9;
}  // namespace

void StatusMenue::checkHub() {
    auto request = hub.hubGet(ServerApi::push);
    if (!request || !hub.hatZugang() || hub.zugangGesperrt()) return;
    hub.authorize(*request);
    // What was sent is recorded now, because the access may have changed by the time a 401
    // arrives.
    ports.http.send(std::move(*request), [this, sent = hub.gesendet()](HttpResponse r) {
        if (r.status == 401) hub.abgelehnt(sent);
        auto reply = hub.decoded(r);
        const Json* items = reply ? JsonRead::array(*reply, "items") : nullptr;
        // The server hands each item out once: what this poll cannot announce waits for
        // the next ones, up to a bound (the rest stays on the messages page).
        if (items)
            for (const auto& item : *items) {
                if (!item.is_object() || hubWartet.size() >= kHubRueckstand) continue;
                hubWartet.emplace_back(
                    "hub-" + std::to_string(JsonRead::integer(item, "id").value_or(0)),
                    JsonRead::label(item, "text", ServerText::kText).value_or(""));
            }
        // A failed or empty reply does not end the work while messages from earlier polls still
        // wait.
        if (hubWartet.empty()) return;
        for (size_t n = 0; n < kMeldungenJeAbfrage && !hubWartet.empty(); ++n) {
            auto [id, text] = std::move(hubWartet.front());
            hubWartet.pop_front();
            notify("Quellhof", text, id);
        }
        ports.workspace.requestAttention();
        checkStatus();
    });
}

std::string StatusMenue::nachtragText(const Json& item) {
    const auto minutes =
        static_cast<long long>(JsonRead::number(item, "minutes", 0, kMaxMinuten).value_or(0));
    char time[48];
    // 135 minutes read "2:15". The values below must keep the order of the placeholders: name,
    // time, day.
    std::snprintf(time, sizeof time, "%lld:%02lld", minutes / 60, minutes % 60);
    return einsetzen(_("%s hat %s h für %s nachgetragen. Bitte bestätigen."),
                     {JsonRead::label(item, "emp").value_or("?"), time,
                      JsonRead::label(item, "day").value_or("")});
}

void StatusMenue::checkPending() {
    if (hub.zugangGesperrt() || hub.konfig().password.empty()) return;
    auto request = hub.hubGet(ServerApi::pending);
    if (!request) return;
    request->setHeader("Authorization", hub.basicCredentials());  // Basic only, even with a session
    // The second part of the record stays empty to match a request that carries Basic credentials
    // alone.
    ports.http.send(std::move(*request), [this, sent = HubClient::Gesendet{hub.zugangsSchluessel(), std::nullopt}](
                                             HttpResponse r) {
        if (r.status == 401) hub.abgelehnt(sent);
        auto reply = hub.decoded(r);
        const Json* items = reply ? JsonRead::array(*reply, "items") : nullptr;
        // Without a readable list the badge keeps its last count; an empty list clears it.
        if (!items) return;
        if (items->empty()) {
            ports.workspace.setBadge(std::nullopt);
            return;
        }
        // The badge counts the whole list, including entries announced earlier.
        ports.workspace.setBadge(static_cast<long long>(items->size()));
        // At most a few per poll; the others are still pending next time and follow then.
        size_t announced = 0;
        for (const auto& item : *items) {
            // This must come before the insert below: an entry marked as known without being
            // announced would be skipped by later polls.
            if (announced == kMeldungenJeAbfrage) break;
            auto id = JsonRead::integer(item, "id");
            // The insert both tests and records the id, so an entry is announced once however
            // often it is listed.
            if (!id || !known.insert(*id).second) continue;
            notify("Orda Viza", nachtragText(item), "nachtrag-" + std::to_string(*id));
            ++announced;
        }
        if (!announced) return;
        ports.workspace.requestAttention();
        auto shown = Url::parse(seite_.adresse());
        if (shown && shown->path == "/admin") seite_.seiteNeuLaden();
    });
}

void StatusMenue::notify(const std::string& title, const std::string& shownText,
                         const std::string& id) {
    const std::string text = ServerText::clean(shownText, ServerText::kText);  // also for callers to come
    if (nativeNotes) {
        ports.notes.deliver(Notification{id, title, text, {}});
        return;
    }
    // The fallback text loses its backslashes and gets single quotes for double ones: a "b\c"
    // becomes a 'bc'.
    std::string cleaned;
    for (char c : text) {
        if (c == '\\') continue;
        cleaned += c == '"' ? '\'' : c;
    }
    notifySend.show(title, cleaned);
}

void StatusMenue::notificationResponse(const std::string& id, const std::string& action) {
    // `oben_` is asked first; the messages page opens only for a response it does not take.
    if (oben_.mitteilungAntwort(id, action)) return;
    seite_.jump("go('mitteilungen')");
}

}  // namespace orda
