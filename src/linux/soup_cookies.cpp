/*
 * Converts between the program's Cookie and libsoup's SoupCookie in both directions.
 */
#include "linux/soup_cookies.h"

#include <libsoup/soup.h>

#include "linux/glib_util.h"

namespace orda::desk {

Cookie fromSoupCookie(SoupCookie* cookie) {
    Cookie c;
    c.name = text(soup_cookie_get_name(cookie));
    c.value = text(soup_cookie_get_value(cookie));
    c.domain = text(soup_cookie_get_domain(cookie));
    const char* path = soup_cookie_get_path(cookie);
    c.path = path && *path ? path : "/";
    c.secure = soup_cookie_get_secure(cookie);
    c.httpOnly = soup_cookie_get_http_only(cookie);
    // The date belongs to the cookie and is not freed here; without one, c.expires keeps its
    // default.
    if (GDateTime* expires = soup_cookie_get_expires(cookie)) c.expires = g_date_time_to_unix(expires);
    return c;
}

SoupCookie* newSoupCookie(const Cookie& c) {
    // A max-age of -1 makes a session cookie, and a negative c.expires leaves it so. Zero counts
    // as a date, 1 January 1970.
    SoupCookie* cookie = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(),
                                         c.path.empty() ? "/" : c.path.c_str(), -1);
    soup_cookie_set_secure(cookie, c.secure);
    soup_cookie_set_http_only(cookie, c.httpOnly);
    if (c.expires >= 0) {
        GDateTime* expires = g_date_time_new_from_unix_utc(c.expires);
        soup_cookie_set_expires(cookie, expires);
        g_date_time_unref(expires);
    }
    return cookie;
}

}  // namespace orda::desk
