#include "web/status_page.h"

namespace orda::StatusPage {

std::string html(const std::string& text) {
    return "<body style='font:15px -apple-system,system-ui,sans-serif;color:#666;display:flex;"
           "height:90vh;align-items:center;justify-content:center;text-align:center'><div>" +
           text + "</div></body>";
}

}  // namespace orda::StatusPage
