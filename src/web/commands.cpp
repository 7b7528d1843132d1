#include "core/app_delegate.h"

namespace orda {

void AppDelegate::buildMenu() {}

void AppDelegate::showWindow() {
    if (window) window->present();
}

void AppDelegate::jump(const std::string& script) {
    showWindow();
    if (web) web->evaluate("try{" + script + "}catch(e){}");
}

void AppDelegate::scriptMessage(const std::string& handler, const std::string& body) {}

}  // namespace orda
