#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cookie.h"

namespace orda {

struct UserScript {
    std::string source;  // injected at document start, main frame only
};

struct WebViewConfig {
    std::vector<UserScript> scripts;
    std::string messageHandler;  // name of the script message handler ("orda")
    bool inspectable = true;
};

// Result of a script evaluation: the text value, or the error description.
struct ScriptResult {
    std::optional<std::string> text;
    std::string error;
};

struct LoadError {
    std::string domain;  // "URL" for network errors, "WebKitErrorDomain" for policy/plugin errors
    int code = 0;        // codes as the logic knows them (-999, -1012, 102, 204, …)
    std::string description;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void loadFailed(const LoadError& error) = 0;
    virtual void loadFinished() = 0;
    virtual void webProcessTerminated() = 0;
    virtual void scriptMessage(const std::string& handler, const std::string& body) = 0;
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void loadUrl(const std::string& url, double timeoutSeconds) = 0;
    virtual void loadHtml(const std::string& html) = 0;  // no base URL
    virtual void evaluate(const std::string& script,
                          std::function<void(ScriptResult)> done = nullptr) = 0;
    virtual std::string currentUrl() const = 0;  // empty when none
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void reloadBypassingCache() = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    virtual void allCookies(std::function<void(std::vector<Cookie>)> done) = 0;
    virtual void addCookie(const Cookie& cookie, std::function<void()> done) = 0;
};

}  // namespace orda
