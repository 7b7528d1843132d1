#include "core/app_delegate.h"

namespace orda {

// The to-do list, the capture state and the booking hints arrive with the
// time-tracking subsystem; until then these do nothing.
void AppDelegate::erfLaden() {}
void AppDelegate::erfMenue() {}
std::optional<std::string> AppDelegate::erfTitel() const { return std::nullopt; }
bool AppDelegate::erfMitteilungAntwort(const std::string&, const std::string&) { return false; }
MenuItemPtr AppDelegate::hinweisEintrag() { return nullptr; }

}  // namespace orda
