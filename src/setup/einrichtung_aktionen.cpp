#include <glib.h>

#include <string_view>

#include "platform/i18n.h"
#include "menubar/status_menue.h"
#include "web/web_fenster.h"
#include "core/json_read.h"
#include "platform/server_text.h"
#include "core/url.h"
#include "setup/einrichtung.h"

namespace orda {

std::optional<std::string> Einrichtung::ziel(const std::string& eingabe) {
    const char* space = " \t\n\r\f\v";
    const auto from = eingabe.find_first_not_of(space);
    if (from == std::string::npos) return std::nullopt;
    std::string text = eingabe.substr(from, eingabe.find_last_not_of(space) - from + 1);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    // No user name or password in an address, not even an empty one ("https://@host").
    const size_t authority = text.find("://") + 3;
    if (text.substr(authority, text.find_first_of("/?#", authority) - authority).find('@') !=
        std::string::npos)
        return std::nullopt;
    auto url = Url::parse(text);
    if (!url || url->scheme.empty() || url->host.empty()) return std::nullopt;
    if (!url->userinfo.empty()) return std::nullopt;
    // A host name has no spaces, controls or characters a URL would have to escape.
    for (unsigned char c : url->host)
        if (c <= ' ' || c == 0x7f || std::string_view("\"<>\\^`{|}%").find(static_cast<char>(c)) !=
                                         std::string_view::npos)
            return std::nullopt;
    gchar* scheme = g_ascii_strdown(url->scheme.c_str(), -1);
    gchar* host = g_ascii_strdown(url->host.c_str(), -1);
    std::string s = scheme, h = host;
    g_free(scheme);
    g_free(host);
    if (s == "http") {
        if (h != "127.0.0.1" && h != "localhost") return std::nullopt;
    } else if (s != "https") {
        return std::nullopt;
    }
    if (h.find(':') != std::string::npos) h = "[" + h + "]";  // an IPv6 literal
    std::string result = s + "://" + h;
    if (url->port >= 0) result += ":" + std::to_string(url->port);
    return result;
}

void Einrichtung::adresseFertig() {
    if (!hub_.konfigFehlt() || !fenster || adressePrueft) return;
    const char* passtNicht = _("Diese Adresse passt nicht. Sie beginnt mit https://");
    auto adresse = ziel(fenster->addressText());
    if (!adresse) {
        hinweis(passtNicht);
        return;
    }
    const std::string health = *adresse + "/health";
    if (!Url::parse(health)) {
        hinweis(passtNicht);
        return;
    }
    hinweisLeeren();
    HttpRequest request;
    request.url = health;
    request.timeoutSeconds = 8;
    std::weak_ptr<int> lebt = lebt_;
    adressePrueft = true;
    ports_.http.send(std::move(request), [this, lebt, adresse = *adresse](HttpResponse r) {
        if (!lebt.lock()) return;
        adressePrueft = false;
        auto antwort = HubClient::decodeObject(r.body);
        const bool ok = r.status == 200 && antwort && antwort->contains("ok") &&
                        (*antwort)["ok"].is_boolean() && (*antwort)["ok"].get<bool>();
        if (!ok) {
            hinweis(_("Unter dieser Adresse antwortet Quellhof nicht. Ist sie richtig geschrieben "
                       "und bist du online?"));
            return;
        }
        if (auto fehler = fenster_.einrichten(adresse + "/app")) {
            hinweis(ServerText::clean(*fehler, ServerText::kText));
            return;
        }
        nachpruefen();
    });
}

void Einrichtung::verbinden() {
    hinweisLeeren();
    if (agentStand == AgentDienst::Stand::aus) {
        agent_.start();
        nachpruefen();
        return;
    }
    if (!hub_.sitzungJetzt()) {
        fenster_.showWindow();
        return;
    }
    std::optional<std::string> adresse;
    std::optional<std::string> url;
    if (hub_.hatKonfig()) {
        adresse = ziel(hub_.konfig().url);
        url = hub_.erfURL("zeitauswertung/agent/zeigen");
    }
    const auto python = agent_.python();
    const auto skript = agent_.skript();
    if (!adresse || !url || !python || !skript) {
        hinweis(_("Verbinden geht erst, wenn Python installiert ist."));
        return;
    }
    verbindet = true;
    zeichnen();
    std::weak_ptr<int> lebt = lebt_;
    hub_.fokusAnfrage(*url, Json::object(), [=, this](int status, std::optional<Json> antwort) {
        if (!lebt.lock()) return;
        std::optional<std::string> token;
        if (status == 200 && antwort && antwort->contains("token") &&
            (*antwort)["token"].is_string() && !(*antwort)["token"].get<std::string>().empty())
            token = (*antwort)["token"].get<std::string>();
        if (!token) {
            verbindet = false;
            // The server's own words, but never a whole page of them.
            auto fehler = antwort ? JsonRead::label(*antwort, "error", ServerText::kText)
                                  : std::nullopt;
            if (fehler && !fehler->empty())
                hinweis(*fehler);
            else
                hinweis(std::string(_("Der Server hat keinen Zugang ausgegeben (")) +
                        std::to_string(status) + ").");
            nachpruefen();
            return;
        }
        auto ergebnis = std::make_shared<RunResult>();
        const AgentDienst* agent = &agent_;
        auto umgebung = agent_.umgebung();
        ports_.probes->imHintergrund(
            [=] {
                *ergebnis = agent->lauf(*python,
                                        {*skript, "verbinden", *adresse, "--neuer-token",
                                         "--ohne-app"},
                                        *token, umgebung);
            },
            [=, this] {
                if (!lebt.lock()) return;
                verbindet = false;
                if (ergebnis->code == 0) {
                    agent_.neuVerbunden();
                    agent_.start();
                } else {
                    std::optional<std::string> grund;
                    size_t from = 0;
                    const std::string& text = ergebnis->text;
                    while (from < text.size()) {
                        size_t to = text.find('\n', from);
                        if (to == std::string::npos) to = text.size();
                        const std::string zeile = text.substr(from, to - from);
                        if (!zeile.empty() && zeile.find("Nicht umgestellt") != std::string::npos)
                            grund = ServerText::clean(zeile, ServerText::kText);
                        from = to + 1;
                    }
                    hinweis(grund ? *grund
                                  : std::string(_("Verbinden hat nicht geklappt (Ende ")) +
                                        std::to_string(ergebnis->code) + ").");
                }
                nachpruefen();
            });
    });
}

void Einrichtung::pythonInstallieren() { ports_.probes->pythonInstallieren(); }

void Einrichtung::titelErlauben() {
    if (titelGefragt) {
        ports_.probes->einstellungen(Probes::Seite::Bedienungshilfen);
    } else {
        titelGefragt = true;
        ports_.probes->titelFragen();
    }
    nachpruefen();
}

void Einrichtung::automationErlauben(std::function<void()> weiter) {
    for (const auto& [id, code] : autoCodes) {
        if (code == -1743) {
            ports_.probes->einstellungen(Probes::Seite::Automation);
            return;
        }
    }
    automationFragen(std::move(weiter));
}

void Einrichtung::automationFragen(std::function<void()> weiter) {
    Probes& probes = *ports_.probes;
    std::weak_ptr<int> lebt = lebt_;
    probes.systemEventsStarten([this, lebt, &probes, weiter = std::move(weiter)] {
        if (!lebt.lock()) return;
        probes.imHintergrund(
            [&probes] {
                probes.automation(Erlaubnis::systemEvents, true);
                for (const auto& id : Erlaubnis::browser())
                    if (probes.laeuft(id)) probes.automation(id, true);
            },
            [this, lebt, weiter] {
                if (!lebt.lock()) return;
                nachpruefen();
                if (weiter) weiter();
            });
    });
}

void Einrichtung::mitteilungErlauben(std::function<void()> weiter) {
    std::weak_ptr<int> lebt = lebt_;
    ports_.notes.requestAuthorization([this, lebt, weiter = std::move(weiter)](bool granted) {
        if (!lebt.lock()) return;
        status_.mitteilungenErlaubt(granted);
        nachpruefen();
        if (weiter) weiter();
    });
}

void Einrichtung::mikroErlauben(std::function<void()> weiter) {
    std::weak_ptr<int> lebt = lebt_;
    ports_.probes->mikrofonAnfragen([this, lebt, weiter = std::move(weiter)](bool) {
        if (!lebt.lock()) return;
        nachpruefen();
        if (weiter) weiter();
    });
}

void Einrichtung::autostart() {
    LoginItem* login = ports_.loginItem;
    if (!login) return;
    if (login->status() == LoginItem::RequiresApproval) {
        ports_.probes->einstellungen(Probes::Seite::Anmeldeobjekte);
        return;
    }
    if (auto fehler = login->enable())
        hinweis(std::string(_("Autostart ließ sich nicht einschalten: ")) +
                *fehler);
    status_.refreshLoginLine();
}

void Einrichtung::allesErlauben() {
    if (allesTitel == _("Fertig")) {
        schliessen();
        return;
    }
    laeuftAlles = true;
    setzeAlles(allesTitel, false);
    std::weak_ptr<int> lebt = lebt_;
    // The steps in order, each waiting for the one before.
    auto ende = [this, lebt] {
        if (!lebt.lock()) return;
        laeuftAlles = false;
        if (agentStand != AgentDienst::Stand::fremd && fragbar(ports_.probes->titel()))
            titelErlauben();
        nachpruefen();
    };
    auto automation = [this, lebt, ende] {
        if (!lebt.lock()) return;
        LoginItem* login = ports_.loginItem;
        if (login && login->status() != LoginItem::Enabled) autostart();
        if (agentStand != AgentDienst::Stand::fremd)
            automationFragen(ende);
        else
            ende();
    };
    auto mikro = [this, lebt, automation] {
        if (!lebt.lock()) return;
        if (ports_.probes->mikrofon() != 2)
            mikroErlauben(automation);
        else
            automation();
    };
    if (mitteilung != 1)
        mitteilungErlauben(mikro);
    else
        mikro();
}

}  // namespace orda
