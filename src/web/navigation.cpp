/*
 * Answers the web view's questions about where a link, response, download or pop-up goes, and
 * about logins, media access and script dialogs. A download reaches downloadDestination(), which
 * reserves a file and notes it in downloadZiele; downloadFinished() or downloadFailed() takes the
 * entry out again. hub.eigenerHost() decides what counts as the application's own: only there are
 * credentials given, pop-ups kept in this window and media access considered.
 */
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "web/web_fenster.h"
#include "platform/i18n.h"
#include "core/url.h"
#include "web/downloads.h"
#include "web/status_page.h"

namespace orda {

Policy WebFenster::decideNavigation(const NavigationAction& action) {
    if (auto url = Url::parse(action.url)) {
        const std::string& scheme = url->scheme;  // GUri gives it in lower case
        if (scheme == "tel" || scheme == "mailto" || scheme == "facetime" || scheme == "sms") {
            ports.workspace.openUrl(action.url);
            return Policy::Cancel;
        }
    }
    return action.shouldDownload ? Policy::Download : Policy::Allow;
}

Policy WebFenster::decideResponse(const ResponseInfo& response) {
    auto lower = [](const std::string& s) {
        gchar* l = g_ascii_strdown(s.c_str(), -1);
        std::string out = l;
        g_free(l);
        return out;
    };
    const std::string disposition = lower(response.contentDisposition.value_or(""));
    // A prefix test on the lowered text: 'Attachment; filename=a.pdf' counts, 'inline;
    // filename=attachment.pdf' does not. CSV is saved even when the view could show it.
    if (disposition.rfind("attachment", 0) == 0 ||
        lower(response.mimeType).find("csv") != std::string::npos)
        return Policy::Download;
    return response.canShowMimeType ? Policy::Allow : Policy::Download;
}

std::string WebFenster::downloadDestination(DownloadId id, const std::string& suggestedName) {
    std::string error;
    auto path = Downloads::reserve(ports.facts.downloadsDir(), Downloads::plainName(suggestedName),
                                   &error);
    if (!path) {
        // The download is cancelled without a word of its own: say why it failed. Not
        // from inside the web view's question, which waits for the answer.
        ports.scheduler.post([this, error] {
            ports.alerts.run(Alert{_("Download fehlgeschlagen"), error, {"OK"}});
        });
        return "";
    }
    downloadZiele[std::to_string(id)] = *path;
    return *path;
}

void WebFenster::downloadFinished(DownloadId id) {
    auto it = downloadZiele.find(std::to_string(id));
    if (it == downloadZiele.end()) return;
    lastDownload = it->second;
    ports.workspace.revealFile(it->second);
    downloadZiele.erase(it);
}

void WebFenster::downloadFailed(DownloadId id, const std::string& description) {
    if (auto it = downloadZiele.find(std::to_string(id)); it != downloadZiele.end()) {
        // Drop the reserved name when nothing arrived in it.
        struct stat st {};
        // Only an empty file is removed; one that already holds data stays.
        if (::stat(it->second.c_str(), &st) == 0 && st.st_size == 0) ::unlink(it->second.c_str());
        downloadZiele.erase(it);
    }
    ports.alerts.run(Alert{_("Download fehlgeschlagen"), description, {"OK"}});
}

// The stored password is offered only while previousFailures is 0; offering it again would just
// repeat the refusal. A refused download is cancelled before the steps that change the page, so
// the page stays in view. Without a password the login page is loaded, unless it is already shown,
// since loading it anew would start it over.
AuthAnswer WebFenster::authenticate(const AuthChallenge& challenge) {
    auto host = hub.eigenerHost();
    if (!challenge.httpBasic || !host || challenge.host != *host) return AuthAnswer{};
    if (challenge.previousFailures == 0 && !hub.konfig().password.empty())
        return {AuthAnswer::Kind::Credential, hub.konfig().user, hub.konfig().password};
    if (challenge.forDownload) return AuthAnswer{AuthAnswer::Kind::Cancel, {}, {}};
    if (!hub.konfig().password.empty()) {
        message(_("Anmeldung fehlgeschlagen. Bitte Passwort in ~/.orda-zeit/app.json eintragen "
                  "und mit Strg+R neu laden."));
    } else {
        auto shown = web ? Url::parse(web->currentUrl()) : std::nullopt;
        if (!shown || shown->path != "/login") {
            if (auto own = Url::parse(hub.konfig().url)) {
                std::string login = own->withPath("/login").toString();
                ports.scheduler.post([this, login] { loadPage(login); });
            }
        }
    }
    return AuthAnswer{AuthAnswer::Kind::Cancel, {}, {}};
}

void WebFenster::popupRequested(const std::string& url) {
    auto host = urlHost(url);
    // The first test matters: two missing hosts would compare equal, and the address would load in
    // this window.
    if (host && host == hub.eigenerHost()) {
        loadPage(url);
        return;
    }
    // The browser, not whatever handles the scheme: a page must not open files or
    // start other programs this way.
    auto parsed = Url::parse(url);
    if (parsed && (parsed->scheme == "http" || parsed->scheme == "https"))
        ports.workspace.openUrl(url);
}

MediaDecision WebFenster::mediaPermission(const std::string& originHost, MediaKind kind) {
    auto host = hub.eigenerHost();
    if (!host || originHost != *host) return MediaDecision::Deny;
    // On the application's own host the microphone is granted without a question; for other kinds
    // of media the decision is Ask.
    return kind == MediaKind::Microphone ? MediaDecision::Grant : MediaDecision::Ask;
}

void WebFenster::scriptAlert(const std::string& text) {
    ports.alerts.run(Alert{text, "", {"OK"}});
}

bool WebFenster::scriptConfirm(const std::string& text) {
    // run() gives 0 for the first button, OK; another result counts as a refusal.
    return ports.alerts.run(Alert{text, "", {"OK", _("Abbrechen")}}) == 0;
}

std::optional<std::string> WebFenster::scriptPrompt(const std::string& text,
                                                     const std::string& defaultText) {
    return ports.alerts.prompt(Alert{text, "", {"OK", _("Abbrechen")}}, defaultText);
}

}  // namespace orda
