#include <cmath>
#include <cstdio>

#include "core/app_delegate.h"
#include "core/json_read.h"
#include "core/server_api.h"
#include "core/url.h"

namespace orda {

void AppDelegate::checkHub() {
    auto request = hubGet(ServerApi::push);
    if (!request || !hatZugang()) return;
    authorize(*request);
    ports.http.send(std::move(*request), [this](HttpResponse r) {
        auto reply = decodeObject(r.body);
        const Json* items = reply ? JsonRead::array(*reply, "items") : nullptr;
        if (!items || items->empty()) return;
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            notify("Quellhof", JsonRead::text(item, "text").value_or(""),
                   "hub-" + std::to_string(JsonRead::integer(item, "id").value_or(0)));
        }
        ports.workspace.requestAttention();
        checkStatus();
    });
}

std::string AppDelegate::nachtragText(const Json& item) {
    const double given = JsonRead::number(item, "minutes").value_or(0);
    // A figure beyond any real entry (and beyond long long) counts as missing.
    const long long minutes = std::fabs(given) < 1e15 ? static_cast<long long>(given) : 0;
    char time[48];
    std::snprintf(time, sizeof time, "%lld:%02lld", minutes / 60, minutes % 60);
    return JsonRead::text(item, "emp").value_or("?") + " hat " + time + " h für " +
           JsonRead::text(item, "day").value_or("") + " nachgetragen. Bitte bestätigen.";
}

void AppDelegate::checkPending() {
    if (cfg->password.empty()) return;
    auto request = hubGet(ServerApi::pending);
    if (!request) return;
    request->setHeader("Authorization", basicCredentials());  // Basic only, even with a session
    ports.http.send(std::move(*request), [this](HttpResponse r) {
        auto reply = decodeObject(r.body);
        const Json* items = reply ? JsonRead::array(*reply, "items") : nullptr;
        if (!items) return;
        if (items->empty()) {
            ports.workspace.setBadge(std::nullopt);
            return;
        }
        ports.workspace.setBadge(static_cast<long long>(items->size()));
        bool announced = false;
        for (const auto& item : *items) {
            auto id = JsonRead::integer(item, "id");
            if (!id || !known.insert(*id).second) continue;
            notify("Orda Viza", nachtragText(item), "nachtrag-" + std::to_string(*id));
            announced = true;
        }
        if (!announced) return;
        ports.workspace.requestAttention();
        if (web) {
            auto shown = Url::parse(web->currentUrl());
            if (shown && shown->path == "/admin") web->reload();
        }
    });
}

void AppDelegate::notify(const std::string& title, const std::string& text,
                         const std::string& id) {
    if (nativeNotes) {
        ports.notes.deliver(Notification{id, title, text, {}});
        return;
    }
    std::string cleaned;
    for (char c : text) {
        if (c == '\\') continue;
        cleaned += c == '"' ? '\'' : c;
    }
    ProcessSpec spec;
    spec.program = "/usr/bin/notify-send";
    spec.args = {title, cleaned};
    ports.processes.spawn(spec);
}

void AppDelegate::notificationResponse(const std::string& id, const std::string& action) {
    if (erfMitteilungAntwort(id, action)) return;
    jump("go('mitteilungen')");
}

}  // namespace orda
