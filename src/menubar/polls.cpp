/*
 * Defines these AppDelegate polls and the notification handler as empty: calling them does
 * nothing.
 */
#include "core/app_delegate.h"

namespace orda {

void AppDelegate::checkStatus() {}
void AppDelegate::checkHub() {}
void AppDelegate::checkPending() {}
void AppDelegate::notificationResponse(const std::string&, const std::string&) {}

}  // namespace orda
