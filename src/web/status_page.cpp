/*
 * Wraps a message in a small styled page. html() inserts the text as markup, so line break tags
 * work and outside text has to go through escape() first.
 */
#include "web/status_page.h"

#include <glib.h>

namespace orda::StatusPage {

std::string html(const std::string& text) {
    return "<body style='font:15px -apple-system,system-ui,sans-serif;color:#666;display:flex;"
           "height:90vh;align-items:center;justify-content:center;text-align:center'><div>" +
           text + "</div></body>";
}

std::string escape(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

}  // namespace orda::StatusPage
