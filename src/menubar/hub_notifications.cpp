#include <cmath>
#include <cstdio>

#include "core/app_delegate.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "core/server_text.h"
#include "core/url.h"

namespace orda {

namespace {
// Added time beyond this many minutes (about 1900 years) is no real entry.
constexpr double kMaxMinuten = 1e9;
}  // namespace

void AppDelegate::checkHub() {
    auto request = hubGet(ServerApi::push);
    if (!request || !hatZugang() || zugangGesperrt()) return;
    authorize(*request);
    ports.http.send(std::move(*request), [this, sent = gesendet()](HttpResponse r) {
        if (r.status == 401) abgelehnt(sent);
        auto reply = decoded(r);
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

std::string AppDelegate::nachtragText(const Json& item) {
    const auto minutes =
        static_cast<long long>(JsonRead::number(item, "minutes", 0, kMaxMinuten).value_or(0));
    char time[48];
    std::snprintf(time, sizeof time, "%lld:%02lld", minutes / 60, minutes % 60);
    return JsonRead::label(item, "emp").value_or("?") + " hat " + time + " h für " +
           JsonRead::label(item, "day").value_or("") + " nachgetragen. Bitte bestätigen.";
}

void AppDelegate::checkPending() {
    if (zugangGesperrt() || cfg->password.empty()) return;
    auto request = hubGet(ServerApi::pending);
    if (!request) return;
    request->setHeader("Authorization", basicCredentials());  // Basic only, even with a session
    ports.http.send(std::move(*request), [this, sent = Gesendet{zugangsSchluessel(), std::nullopt}](
                                             HttpResponse r) {
        if (r.status == 401) abgelehnt(sent);
        auto reply = decoded(r);
        const Json* items = reply ? JsonRead::array(*reply, "items") : nullptr;
        if (!items) return;
        if (items->empty()) {
            ports.workspace.setBadge(std::nullopt);
            return;
        }
        ports.workspace.setBadge(static_cast<long long>(items->size()));
        // At most a few per poll; the others are still pending next time and follow then.
        size_t announced = 0;
        for (const auto& item : *items) {
            if (announced == kMeldungenJeAbfrage) break;
            auto id = JsonRead::integer(item, "id");
            if (!id || !known.insert(*id).second) continue;
            notify("Orda Viza", nachtragText(item), "nachtrag-" + std::to_string(*id));
            ++announced;
        }
        if (!announced) return;
        ports.workspace.requestAttention();
        if (web) {
            auto shown = Url::parse(web->currentUrl());
            if (shown && shown->path == "/admin") web->reload();
        }
    });
}

void AppDelegate::notify(const std::string& title, const std::string& shownText,
                         const std::string& id) {
    const std::string text = ServerText::clean(shownText, ServerText::kText);  // also for callers to come
    if (nativeNotes) {
        ports.notes.deliver(Notification{id, title, text, {}});
        return;
    }
    std::string cleaned;
    for (char c : text) {
        if (c == '\\') continue;
        cleaned += c == '"' ? '\'' : c;
    }
    notifySend.show(title, cleaned);
}

void AppDelegate::notificationResponse(const std::string& id, const std::string& action) {
    if (erfMitteilungAntwort(id, action)) return;
    jump("go('mitteilungen')");
}

}  // namespace orda
