#pragma once
#include <string>

#include "platform/i18n.h"

namespace orda {

// The one template in which the main window shows plain messages.
namespace StatusPage {
std::string html(const std::string& text);

// A text from outside (an error description, a host name) made safe to put into html().
std::string escape(const std::string& text);

// Texts may carry "<br>"; the key to reload is Ctrl+R on this desktop.
inline constexpr const char* retryHint = N_("Die App versucht es von selbst wieder, sofort mit Strg+R.");
}  // namespace StatusPage

}  // namespace orda
