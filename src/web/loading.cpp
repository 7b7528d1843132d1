#include "core/app_delegate.h"

namespace orda {

// Until the loading sequence lands, the configured address is simply shown.
void AppDelegate::start() {
    if (web) web->loadUrl(cfg->url, 60);
}

void AppDelegate::loadFailed(const LoadError&) {}

void AppDelegate::loadFinished() {
    if (window && window->isFullScreen())
        web->evaluate("document.documentElement.classList.remove('ordaapp')");
    sitzungUebernehmen();
}

void AppDelegate::webProcessTerminated() {
    tries = 0;
    start();
}

}  // namespace orda
