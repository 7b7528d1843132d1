/*
 * Takes an absolute URL apart into Url and puts it back together with GLib's GUri. Parsing and
 * building both use G_URI_FLAGS_ENCODED, so percent escapes pass through undecoded; with differing
 * flags a round trip would change the text.
 */
#include "core/url.h"

#include <glib.h>

namespace orda {

namespace {
std::string str(const char* s) { return s ? s : ""; }
std::optional<std::string> opt(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    Url url;
    url.scheme = str(g_uri_get_scheme(uri));
    url.userinfo = str(g_uri_get_userinfo(uri));
    url.host = str(g_uri_get_host(uri));
    url.port = g_uri_get_port(uri);
    url.path = str(g_uri_get_path(uri));
    url.query = opt(g_uri_get_query(uri));
    url.fragment = opt(g_uri_get_fragment(uri));
    g_uri_unref(uri);
    return url;
}

std::string Url::toString() const {
    // Null leaves a part out together with its delimiter, so an empty userinfo writes no "@".
    auto c = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    GUri* uri = g_uri_build(G_URI_FLAGS_ENCODED, scheme.c_str(), c(userinfo),
                            host.empty() ? nullptr : host.c_str(), port, path.c_str(),
                            query ? query->c_str() : nullptr,
                            fragment ? fragment->c_str() : nullptr);
    char* s = g_uri_to_string(uri);
    std::string result = s;
    g_free(s);
    g_uri_unref(uri);
    return result;
}

Url Url::withPath(std::string newPath, std::optional<std::string> newQuery,
                  bool keepFragment) const {
    // Scheme, userinfo, host and port carry over; an omitted newQuery drops the old query.
    Url url = *this;
    url.path = std::move(newPath);
    url.query = std::move(newQuery);
    if (!keepFragment) url.fragment.reset();
    return url;
}

std::optional<std::string> urlHost(const std::string& text) {
    auto url = Url::parse(text);
    // An address like "mailto:x" parses and yet has no host.
    if (!url || url->host.empty()) return std::nullopt;
    return url->host;
}

}  // namespace orda
